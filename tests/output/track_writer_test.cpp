/*
 * Drives a TrackWriter through update() and checks the places where a track shows up: the console
 * stream, the output file and the writer's history. Construction is a step with effects of its
 * own: it creates the file and its directories, complains about options it cannot use and may
 * render a template over no tracks, so several tests look at the stream and the file before the
 * first update(). Within update() the console line comes before the file step, so a failure in the
 * second leaves the line printed. A text that fails to render throws RenderFault out of update(),
 * while a file that cannot be written is only reported on the stream.
 */
#include "output/track_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "output/render_fault.h"
#include "support/temp_dir.h"

namespace spinwatch::output {
namespace {

using testing::platform_lines;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs `action` and gives the message of the RenderFault it throws, which
// names the text at fault.
template <class Action>
std::string render_fault(Action action) {
  // Only a RenderFault is turned into text. Another exception type passes through and fails the
  // test that called this, so a wrong kind of failure is not mistaken for a message.
  try {
    action();
  } catch (const RenderFault& fault) {
    return fault.what();
  }
  // Returned when the action does not throw. It equals no expected fault, so the caller's
  // comparison fails and prints this text as the reason.
  return "no RenderFault";
}

MetadataList track(const std::string& artist, const std::string& title) {
  return {{"artist", artist}, {"title", title}};
}

// A writer printing into a string, with its output file in a fresh directory.
// The writer's line for a file step that failed: the path, then the
// system's reason (`posix_reason` on POSIX; Windows words it its own way).
void expect_write_failure(const std::string& line, const std::string& path,
                          const std::string& posix_reason) {
  const std::string start = "Error encountered while trying to write to " + path + ": ";
#ifdef _WIN32
  (void)posix_reason;
  // The reason's wording is left open here, but the path must occur a second time after the
  // prefix: the search starts at start.size(), so the path inside the prefix does not count.
  EXPECT_TRUE(line.starts_with(start) && line.ends_with("\n") &&
              line.find(path, start.size()) != std::string::npos)
      << line;
#else
  EXPECT_EQ(line, start + "cannot write " + path + ": " + posix_reason + "\n");
#endif
}

// The writers made here print into `out`, so the harness must outlive them; the tests declare it
// first, which destroys it last. `dir` stands before `path` because members are initialised in
// that order and `path` is built from `dir`.
struct Harness {
  TempDir dir;
  std::ostringstream out;
  std::string path = dir / "out.txt";

  TrackWriter make(OutputOptions options) { return TrackWriter(std::move(options), out); }
  // Takes the options by value and returns them with the path filled in, so a test can start from
  // the defaults and go on setting fields before it calls make().
  OutputOptions to_file(OutputOptions options = {}) {
    options.outfile = path;
    return options;
  }
};

TEST(TrackWriter, ConsoleLineOfOneHeader) {
  struct Case {
    const char* what;
    std::string format;
    MetadataList metadata;
    std::string expected;
  };
  // A value put in with {{ }} is escaped, and the finished line is then decoded once. So the
  // artist "&amp;" becomes "&amp;amp;" and comes out as "&amp;" again, whereas {{!artist}} skips
  // the escaping and "&amp;&lt;" comes out as "&<". A reference written in the format itself is
  // decoded by the same single pass.
  const Case cases[] = {
      {"default format", OUTPUT_FORMAT, track("A", "B"), "A - B\n"},
      {"title without artist", OUTPUT_FORMAT, {{"title", "T"}}, " - T\n"},
      {"both present and empty", OUTPUT_FORMAT, track("", ""), " - \n"},
      {"neither artist nor title is ignored", OUTPUT_FORMAT, {{"album", "L"}}, ""},
      {"empty header is ignored", OUTPUT_FORMAT, {}, ""},
      {"the later of two artists wins",
       OUTPUT_FORMAT,
       {{"artist", "A1"}, {"title", "T"}, {"artist", "A2"}},
       "A2 - T\n"},
      {"an empty track string prints no line", "{{artist}}", {{"title", "T"}}, ""},
      {"escaped value comes out bare", OUTPUT_FORMAT, track("Tom & Jerry", "<3 \"x\" 'y'"),
       "Tom & Jerry - <3 \"x\" 'y'\n"},
      {"reference in the format text is decoded", "{{artist}} &ndash; {{title}}&#33;",
       track("A", "B"), "A \xe2\x80\x93 B!\n"},
      {"reference in a raw value is decoded", "{{!artist}}", track("&amp;&lt;", "T"), "&<\n"},
      {"reference in an escaped value stays", "{{artist}}", track("&amp;", "T"), "&amp;\n"},
  };
  // Each case gets its own stream and writer, so no history or output carries over from the case
  // before.
  for (const Case& c : cases) {
    std::ostringstream out;
    OutputOptions options;
    options.output_format = c.format;
    TrackWriter writer(options, out);
    writer.update(c.metadata);
    EXPECT_EQ(out.str(), c.expected) << c.what;
  }
}

// A header with neither artist nor title is turned away before the history, the console and the
// file. Constructing the writer must also leave a file that has contents alone, or "old" would
// already be gone.
TEST(TrackWriter, IgnoredHeaderChangesNothing) {
  Harness h;
  write_file(h.path, "old");
  TrackWriter writer = h.make(h.to_file());
  writer.update({{"album", "L"}, {"genre", "G"}});
  EXPECT_EQ(writer.tracks().size(), 0u);
  EXPECT_EQ(h.out.str(), "");
  EXPECT_EQ(read_file(h.path), "old");
}

TEST(TrackWriter, FileWithoutTemplateHoldsTheTrackStrings) {
  struct Case {
    const char* what;
    bool append;
    std::optional<std::int64_t> max_tracks;
    std::vector<MetadataList> headers;
    std::string expected;
  };
  // The file is the history's track strings joined by line ends, with none after the last. Without
  // append a maximum of 5 has no effect and only "3 - c" stays; with append and a maximum of 3,
  // five tracks leave the third to the fifth, oldest first.
  const Case cases[] = {
      {"without append the bound is 1",
       false,
       5,
       {track("1", "a"), track("2", "b"), track("3", "c")},
       "3 - c"},
      {"append keeps the last N in order",
       true,
       3,
       {track("1", "a"), track("2", "b"), track("3", "c"), track("4", "d"), track("5", "e")},
       "3 - c\n4 - d\n5 - e"},
      {"append without maximum keeps all",
       true,
       std::nullopt,
       {track("1", "a"), track("2", "b"), track("3", "c")},
       "1 - a\n2 - b\n3 - c"},
      {"the same song twice is listed twice",
       true,
       std::nullopt,
       {track("A", "B"), track("A", "B")},
       "A - B\nA - B"},
      {"ignored headers take no place",
       true,
       std::nullopt,
       {track("1", "a"), {{"album", "x"}}, track("2", "b")},
       "1 - a\n2 - b"},
      {"values come out bare",
       false,
       std::nullopt,
       {track("Tom & Jerry", "<b>")},
       "Tom & Jerry - <b>"},
  };
  for (const Case& c : cases) {
    Harness h;
    OutputOptions options = h.to_file();
    options.append = c.append;
    options.max_tracks = c.max_tracks;
    TrackWriter writer = h.make(options);
    for (const MetadataList& header : c.headers) writer.update(header);
    EXPECT_EQ(read_file(h.path), platform_lines(c.expected)) << c.what;
  }
}

TEST(TrackWriter, EmptyTrackStringStillTakesItsLineInTheFile) {
  Harness h;
  OutputOptions options = h.to_file();
  options.output_format = "{{artist}}";
  options.append = true;
  TrackWriter writer = h.make(options);
  writer.update(track("A", "x"));
  // With only {{artist}} in the format this track's string is empty. The console skips it, but the
  // file keeps its place as an empty line between A and C, so lines and tracks still correspond.
  writer.update({{"title", "only a title"}});
  writer.update(track("C", "y"));
  EXPECT_EQ(read_file(h.path), platform_lines("A\n\nC"));
  EXPECT_EQ(h.out.str(), "A\nC\n");
}

TEST(TrackWriter, QuietPrintsNoTracksButStillWritesTheFile) {
  Harness h;
  OutputOptions options = h.to_file();
  options.quiet = true;
  TrackWriter writer = h.make(options);
  writer.update(track("A", "B"));
  EXPECT_EQ(h.out.str(), "");
  EXPECT_EQ(read_file(h.path), "A - B");
}

// Append keeps the tracks of this run together; it does not add to what an earlier run wrote. The
// old text survives construction and is replaced as a whole by the first track.
TEST(TrackWriter, OldFileIsKeptUntilTheFirstTrack) {
  Harness h;
  write_file(h.path, "last run's track\nand another");
  OutputOptions options = h.to_file();
  options.append = true;
  TrackWriter writer = h.make(options);
  EXPECT_EQ(read_file(h.path), "last run's track\nand another");
  writer.update(track("A", "B"));
  EXPECT_EQ(read_file(h.path), "A - B");
}

// The directories and the empty file are made by the constructor, so a program that reads the file
// finds it before any track has come.
TEST(TrackWriter, MissingDirectoriesAreCreatedWithAnEmptyFile) {
  Harness h;
  const std::string path = h.dir / "x/y/z/now.txt";
  OutputOptions options;
  options.outfile = path;
  TrackWriter writer = h.make(options);
  EXPECT_EQ(h.out.str(), "");
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(read_file(path), "");
  writer.update(track("A", "B"));
  EXPECT_EQ(read_file(path), "A - B");
}

TEST(TrackWriter, PathThatNamesADirectory) {
  Harness h;
  const std::string path = h.dir / "folder";
  std::filesystem::create_directory(path);
  OutputOptions options;
  options.outfile = path;
  TrackWriter writer = h.make(options);
  // Construction reports the problem without throwing and without the system's reason, which
  // appears only when a track's write fails.
  EXPECT_EQ(h.out.str(),
            path + " is a directory!\nError encountered while trying to write to " + path + ".\n");

  // File output stays on: the track is printed, then its file step fails
  // and says so; the track is kept.
  h.out.str("");
  writer.update(track("A", "B"));
  // This must stop the test on a mismatch, because the next line cuts off exactly the 6 characters
  // of "A - B\n" to get at the failure message.
  ASSERT_TRUE(h.out.str().starts_with("A - B\n")) << h.out.str();
  expect_write_failure(h.out.str().substr(6), path, "Is a directory");
  EXPECT_EQ(writer.tracks().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Quiet silences the track lines only. Failures are still printed, so the stream is emptied before
// each update to show that the message comes anew for that track.
TEST(TrackWriter, PreparationFailureIsReportedAndFileOutputStaysOn) {
  Harness h;
  write_file(h.dir / "plain", "x");
  const std::string path = h.dir / "plain/out.txt";  // a file stands where a folder must be
  OutputOptions options;
  options.outfile = path;
  options.quiet = true;
  TrackWriter writer = h.make(options);
  EXPECT_EQ(h.out.str(), "Error encountered while trying to write to " + path + ".\n");
  // Every track tries again, and says so, quiet or not.
  h.out.str("");
  writer.update(track("A", "B"));
  expect_write_failure(h.out.str(), path, "Not a directory");
  h.out.str("");
  writer.update(track("C", "D"));
  expect_write_failure(h.out.str(), path, "Not a directory");
  EXPECT_EQ(writer.tracks().size(), 1u);  // without append the bound is 1
}

// A text that is set but empty counts as one that cannot be parsed: the format falls back to the
// default and the template to the plain list of track strings. The format's complaint comes first.
// A template that is not set at all draws no complaint.
TEST(TrackWriter, EmptyTextsFallBack) {
  Harness h;
  OutputOptions options = h.to_file();
  options.output_format = "";
  options.template_ = "";
  options.append = true;
  TrackWriter writer = h.make(options);
  EXPECT_EQ(h.out.str(),
            "Error encountered while trying to parse output format.\n"
            "Error encountered while trying to parse template.\n");
  writer.update(track("A", "B"));
  writer.update(track("C", "D"));
  EXPECT_EQ(read_file(h.path), platform_lines("A - B\nC - D"));
}

// An empty path means the same as no path: no file step and no message about one, just the console
// line.
TEST(TrackWriter, NoOutputFileForNoneOrEmptyPath) {
  for (std::optional<std::string> outfile :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    std::ostringstream out;
    OutputOptions options;
    options.outfile = outfile;
    TrackWriter writer(options, out);
    writer.update(track("A", "B"));
    EXPECT_EQ(out.str(), "A - B\n");
  }
}

TEST(TrackWriter, MaximumBelowOneWithAppendMeansNoLimitAndSaysSo) {
  for (std::int64_t max_tracks : {0, -3}) {
    Harness h;
    OutputOptions options = h.to_file();
    options.append = true;
    options.max_tracks = max_tracks;
    options.quiet = true;
    TrackWriter writer = h.make(options);
    // The note is printed although the writer is quiet, as it concerns the options and not a
    // track.
    EXPECT_EQ(h.out.str(), "The maximum number of tracks must be at least 1, not " +
                               std::to_string(max_tracks) + "; keeping every track.\n");
    // The option is signed but the bound is not, so -3 must become "no bound" and not be converted
    // to a huge number.
    EXPECT_EQ(writer.max_tracks(), std::nullopt);
    for (int n = 1; n <= 4; ++n) writer.update(track(std::to_string(n), "t"));
    EXPECT_EQ(read_file(h.path), platform_lines("1 - t\n2 - t\n3 - t\n4 - t"));
    // The first line end is also the last character, so the stream holds exactly one line after
    // four tracks.
    EXPECT_EQ(h.out.str().find('\n'), h.out.str().size() - 1) << "said once";
  }
  // Without append the bound is 1 whatever the maximum, and nothing is said.
  std::ostringstream out;
  OutputOptions options;
  options.max_tracks = 0;
  TrackWriter writer(options, out);
  EXPECT_EQ(writer.max_tracks(), std::optional<std::size_t>(1));
  EXPECT_EQ(out.str(), "");
}

TEST(TrackWriter, TemplateSeesEveryFieldAndEscapes) {
  Harness h;
  OutputOptions options = h.to_file();
  options.append = true;
  // The second track has no album, and t['album'] would raise a KeyError for it, hence t.get()
  // with a default. The last line holds a literal "&amp;" to show that the template's output goes
  // to the file undecoded, unlike a track string made from the format.
  options.template_ =
      "% for t in tracks:\n"
      "{{t['artist']}}|{{t['title']}}|{{t.get('album', '-')}}\n"
      "% end\n"
      "{{len(tracks)}} &amp;";
  TrackWriter writer = h.make(options);
  writer.update({{"artist", "Tom & Jerry"}, {"title", "<3"}, {"album", "L"}});
  writer.update(track("C", "D"));
  EXPECT_EQ(read_file(h.path), "Tom &amp; Jerry|&lt;3|L\nC|D|-\n2 &amp;");
  EXPECT_EQ(h.out.str(), "Tom & Jerry - <3\nC - D\n");
}

// Each render must work on a copy of the tracks. The edits run during all three updates, so if one
// reached the history, the next render would show "changed", lose a title, list "extra" or reverse
// the order.
TEST(TrackWriter, TemplateCannotChangeTheHistory) {
  Harness h;
  OutputOptions options = h.to_file();
  options.append = true;
  options.template_ =
      "% for t in tracks:\n"
      "{{t['title']}}\n"
      "% t['title'] = 'changed'\n"
      "% t.clear()\n"
      "% end\n"
      "% tracks.append({'title': 'extra'})\n"
      "% tracks.reverse()\n";
  TrackWriter writer = h.make(options);
  writer.update(track("A", "1"));
  writer.update(track("B", "2"));
  writer.update(track("C", "3"));
  EXPECT_EQ(read_file(h.path), "1\n2\n3\n");
  ASSERT_EQ(writer.tracks().size(), 3u);
  EXPECT_EQ(*writer.tracks().newest().find("title"), "3");
}

TEST(TrackWriter, FailingTemplateLeavesTheFileAndPassesTheFailureOn) {
  Harness h;
  OutputOptions options = h.to_file();
  options.template_ = "{{tracks[0]['album']}}";
  write_file(h.path, "old contents");
  TrackWriter writer = h.make(options);
  // tracks[0] exists, because the new track is already in the list that the template sees; it is
  // the missing album that fails. The track is taken out again afterwards.
  EXPECT_EQ(render_fault([&] { writer.update(track("A", "B")); }),
            "template, line 1: KeyError: 'album'");
  EXPECT_EQ(h.out.str(), "A - B\n");      // the console line came first
  EXPECT_EQ(writer.tracks().size(), 0u);  // a track that cannot be rendered is not kept
  EXPECT_EQ(read_file(h.path), "old contents");
  // The directory holds the output file alone, so the failed render leaves no partial or helper
  // file beside it.
  EXPECT_EQ(h.dir.entries(), std::vector<std::string>{"out.txt"});
}

// The failure names the template by its file name, or the format.
TEST(TrackWriter, RenderFaultNamesTheTextAtFault) {
  struct Case {
    std::string format, template_, template_name, fault;
  };
  for (const Case& c : std::vector<Case>{
           {"{{album}}", "", "", "format, line 1: NameError: name 'album' is not defined"},
           {"{{artist}}", "x\n{{tracks[0]['album']}}", "now.tpl",
            "template now.tpl, line 2: KeyError: 'album'"},
           {"{{artist}}", "<% if %>", "dir/my now.tpl",
            "template dir/my now.tpl, line 1: SyntaxError: invalid syntax: the statement ends too "
            "early"},
       }) {
    Harness h;
    OutputOptions options = h.to_file();
    options.output_format = c.format;
    // An empty text stands for "no template" in this table. Setting it would instead be an
    // unparsable template, so the option is left unset.
    if (!c.template_.empty()) options.template_ = c.template_;
    options.template_name = c.template_name;
    TrackWriter writer = h.make(options);
    // The writer is built outside render_fault, so construction must get through even with the
    // template that has a syntax error; the fault comes out of update().
    EXPECT_EQ(render_fault([&] { writer.update(track("A", "B")); }), c.fault);
  }
}

// A browser shows the file before the first track: with a template, an empty
// file gets the page rendered over no tracks; anything else waits.
TEST(TrackWriter, EmptyFileGetsTheTemplateOverNoTracksAtStart) {
  // The first line does not depend on the tracks and the loop yields nothing without them, so
  // "<meta refresh>\n" alone is the sign of a render over no tracks.
  const std::string page = "<meta refresh>\n% for t in tracks:\n{{t['title']}}\n% end\n";
  struct Case {
    std::string name;
    std::optional<std::string> old_contents;  // none: no file at start
    std::optional<std::string> template_;
    std::string at_start;
  };
  for (const Case& c : std::vector<Case>{
           {"new file", std::nullopt, page, "<meta refresh>\n"},
           {"empty file", "", page, "<meta refresh>\n"},
           {"file with contents", "last run", page, "last run"},
           {"no template", std::nullopt, std::nullopt, ""},
           {"template that needs a track", std::nullopt, "{{tracks[-1]['title']}}", ""},
       }) {
    SCOPED_TRACE(c.name);
    Harness h;
    if (c.old_contents) write_file(h.path, *c.old_contents);
    OutputOptions options = h.to_file();
    options.template_ = c.template_;
    TrackWriter writer = h.make(options);
    EXPECT_EQ(read_file(h.path), c.at_start);
    // The last case indexes an empty list at start. That failure is swallowed: nothing is thrown
    // or printed, and the file stays empty until a track comes.
    EXPECT_EQ(h.out.str(), "");
    writer.update(track("A", "B"));
    EXPECT_EQ(read_file(h.path),
              c.template_ ? (c.template_ == page ? "<meta refresh>\nB\n" : "B") : "A - B");
  }
}

// A track that fails to render leaves the history as it was, also the track
// that it pushed out of a full history; one that fails to be written stays,
// and reaches the file with the next write that succeeds.
TEST(TrackWriter, FailedRenderDropsTheTrackFailedWriteKeepsIt) {
  Harness h;
  OutputOptions options = h.to_file();
  options.append = true;
  options.max_tracks = 2;
  // The division by zero is evaluated only for the title "bad", so one template can render the
  // good tracks and fail on a chosen one.
  options.template_ =
      "% for t in tracks:\n"
      "{{t['title'] if t['title'] != 'bad' else 1 // 0}}\n"
      "% end\n";
  TrackWriter writer = h.make(options);
  writer.update(track("A", "1"));
  writer.update(track("A", "2"));
  EXPECT_EQ(render_fault([&] { writer.update(track("A", "bad")); }),
            "template, line 2: ZeroDivisionError: integer division or modulo by zero");
  EXPECT_EQ(read_file(h.path), "1\n2\n");
  // The history was full at 2, so "bad" had pushed out "1". A size of 2 with "2" as the newest
  // shows that "bad" is gone and "1" is back in its place.
  ASSERT_EQ(writer.tracks().size(), 2u);
  EXPECT_EQ(*writer.tracks().newest().find("title"), "2");

  const std::string dir = h.dir / "sub";
  options.outfile = dir + "/out.txt";
  // This writer creates "sub" and the file in it. The directory is then swapped for a plain file
  // of the same name, which makes the next write fail after a successful render.
  TrackWriter second = h.make(options);
  std::filesystem::remove_all(dir);
  std::ofstream(dir) << "a file where the directory was";
  second.update(track("A", "3"));  // reported, and the track is kept
  EXPECT_EQ(second.tracks().size(), 1u);
  std::filesystem::remove(dir);
  std::filesystem::create_directory(dir);
  second.update(track("A", "4"));
  // Track 3 was never written by its own update; it gets here because each write puts out the
  // whole history and not just the new track.
  EXPECT_EQ(read_file(dir + "/out.txt"), "3\n4\n");
}

TEST(TrackWriter, ConsoleShowsControlCharactersTheFileKeepsThem) {
  Harness h;
  TrackWriter writer = h.make(h.to_file());
  writer.update(track("A\x1b[2J", "one\r\nFake - line"));
  // Each control character is shown as its symbol from the Unicode block at U+2400: escape 0x1B as
  // U+241B, carriage return as U+240D, line feed as U+240A. A title can therefore neither steer
  // the terminal nor fake a second line. The literal is split before "Fake" because the hex escape
  // \x8A would otherwise take in the letters "Fa".
  EXPECT_EQ(h.out.str(),
            "A\xE2\x90\x9B[2J - one\xE2\x90\x8D\xE2\x90\x8A"
            "Fake - line\n");
  EXPECT_EQ(read_file(h.path), "A\x1b[2J - one\r\nFake - line");
}

TEST(TrackWriter, HistoryStaysUnderItsMemoryCeilingAndSaysSoOnce) {
  Harness h;
  OutputOptions options = h.to_file();
  options.append = true;
  options.quiet = true;
  TrackWriter writer = h.make(options);
  // Each title is 8 MiB, so three come to about 24 MiB, while the text of four alone already
  // passes 32 MiB.
  const std::string big(8u << 20, 'x');  // three fit under the ceiling, four do not
  for (int n = 1; n <= 6; ++n) writer.update(track("A", big + std::to_string(n)));
  EXPECT_EQ(writer.tracks().size(), 3u);
  EXPECT_LE(writer.tracks().cost(), TrackHistory::CEILING);
  // begin() is the oldest track kept. Tracks 4, 5 and 6 each pushed one out, but only the first of
  // these drops is announced, and that in spite of quiet.
  EXPECT_EQ(*writer.tracks().begin()->find("title"), big + "4");
  EXPECT_EQ(h.out.str(),
            "The track history has reached its limit of 32 MiB; the oldest tracks leave it from "
            "now on.\n");
}

// The format is rendered where its text is first needed: at the console line, or at the file step
// when quiet. The fault reads the same in both cases. The files start with "old" to show that a
// failed render does not empty them.
TEST(TrackWriter, FailingFormatFailsAtTheConsoleOrTheFileStep) {
  const std::string faulty = "{{artist}} {{album}}";  // the format's render has no album
  const std::string kNoAlbum = "format, line 1: NameError: name 'album' is not defined";
  {
    Harness h;
    OutputOptions options = h.to_file();
    options.output_format = faulty;
    write_file(h.path, "old");
    TrackWriter writer = h.make(options);
    // The stream stays empty because the format fails before any part of the line is printed, and
    // the file step is not reached.
    EXPECT_EQ(render_fault([&] { writer.update(track("A", "B")); }), kNoAlbum);
    EXPECT_EQ(h.out.str(), "");
    EXPECT_EQ(read_file(h.path), "old");
  }
  {
    Harness h;  // quiet: the file step fails instead, and leaves the file
    OutputOptions options = h.to_file();
    options.output_format = faulty;
    options.quiet = true;
    write_file(h.path, "old");
    TrackWriter writer = h.make(options);
    EXPECT_EQ(render_fault([&] { writer.update(track("A", "B")); }), kNoAlbum);
    EXPECT_EQ(read_file(h.path), "old");
  }
  {
    Harness h;  // quiet with a template: the format is never rendered
    OutputOptions options = h.to_file();
    options.output_format = faulty;
    options.quiet = true;
    options.template_ = "{{tracks[-1]['artist']}}";
    TrackWriter writer = h.make(options);
    writer.update(track("A", "B"));
    EXPECT_EQ(read_file(h.path), "A");
  }
}

}  // namespace
}  // namespace spinwatch::output
