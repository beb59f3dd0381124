#include "cli/check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/options.h"
#include "support/temp_dir.h"

namespace spinwatch::cli {
namespace {

struct Result {
  int status;
  std::string out, err;
};

Result run_check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = check(parse(args), out, err);
  return {status, out.str(), err.str()};
}

TEST(Check, PrintsTheConsoleLineOfEachSample) {
  const Result r = run_check({"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Sample track 1 (every common field) at 0:00: artist, title, album, albumartist, year, "
            "track, "
            "disc, genre, comment, composer\n"
            "Console line:\n  Nina Example - Morning Light\n\n"
            "Sample track 2 (only a title) at 4:05: title\n"
            "Console line:\n   - Untitled Dub\n\n"
            "Sample track 3 (markup characters) at 1:02:03: artist, title\n"
            "Console line:\n  Tom & Jerry's <Band> - \"Quotes\" & <b>tags</b> &amp; more\n\n"
            "Every sample track rendered without an error.\n");
}

// The samples add up as tracks do with -a and -m; -q leaves the console out;
// the template sees every field and escapes markup.
TEST(Check, RendersTheTemplateOverTheHistoryAsTheProgramWould) {
  output::testing::TempDir dir;
  const std::string path = dir / "list.tpl";
  std::ofstream(path) << "% for t in tracks:\n{{ t['title'] }} ({{ len(t) }})\n% end\n";
  const Result r = run_check({"--check", "-q", "-a", "-m", "2", "-t", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(
      "Output file before the first track, when it is empty at start:\n  (empty)\n\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Console line"), std::string::npos);
  EXPECT_TRUE(
      r.out.ends_with("Output file:\n  Untitled Dub (4)\n"
                      "  &quot;Quotes&quot; &amp; &lt;b&gt;tags&lt;/b&gt; &amp;amp; more "
                      "(5)\n\nEvery sample track rendered without an error.\n"))
      << r.out;
  EXPECT_NE(r.out.find("Output file:\n  Morning Light (13)\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"list.tpl"});  // nothing written
}

TEST(Check, StopsAtTheFirstErrorWithItsTextAndLine) {
  output::testing::TempDir dir;
  std::ofstream(dir / "now.tpl") << "ok\n{{ tracks[0]['artist'] }}\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int samples;  // sample tracks shown, the failing one included
  };
  for (const Case& c : std::vector<Case>{
           {{"--check", "-f", "{{artist}} {{album}}"},
            "spinwatch: check failed at sample track 1: format, line 1: NameError: name 'album' "
            "is not defined\n",
            1},
           {{"--check", "-t", dir / "now.tpl"},
            "spinwatch: check failed at sample track 2: template " + (dir / "now.tpl") +
                ", line 2: KeyError: 'artist'\n",
            2},
           {{"--check", "-q", "-o", dir / "out.txt", "-f", "{{ title.upper( }}"},
            "spinwatch: check failed at sample track 1: format, line 1: SyntaxError: '(' was "
            "never closed\n",
            1},
       }) {
    const Result r = run_check(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    std::size_t shown = 0;
    for (std::size_t at = 0; (at = r.out.find("Sample track ", at)) != std::string::npos; ++at)
      ++shown;
    EXPECT_EQ(shown, static_cast<std::size_t>(c.samples)) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  // A template that needs a track is no fault before the first one.
  const Result start = run_check({"--check", "-t", dir / "now.tpl"});
  EXPECT_TRUE(start.out.starts_with(
      "Output file before the first track, when it is empty at start:\n  (left empty until the "
      "first track: template " +
      (dir / "now.tpl") + ", line 2: IndexError: list index out of range)\n\n"))
      << start.out;
}

TEST(Check, TextsThatCannotBeUsedFail) {
  const Result missing = run_check({"--check", "-t", "no/such.tpl"});
  EXPECT_EQ(missing.status, 1);
  // The reason is the system's own, in its words.
#ifdef _WIN32
  EXPECT_TRUE(missing.out.starts_with(
      "Error encountered while trying to read template file (no/such.tpl).\nThe file cannot "
      "be read: "))
      << missing.out;
#else
  EXPECT_EQ(missing.out,
            "Error encountered while trying to read template file (no/such.tpl).\nThe file cannot "
            "be read: No such file or directory.\n");
#endif
  const Result empty = run_check({"--check", "-f", ""});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "Error encountered while trying to parse output format.\n");
}

}  // namespace
}  // namespace spinwatch::cli
