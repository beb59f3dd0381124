// The setlist, and the times that every accepted track carries to the
// templates, the format and the overlay's JSON.
#include "output/setlist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "output/overlay/now_playing_json.h"
#include "output/time_text.h"
#include "output/track_writer.h"
#include "support/temp_dir.h"

namespace spinwatch::output {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const auto WALL = std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 21h;

// One run of the program over a stream whose comment headers lie at the given
// offsets, on one connection; `after` lets the run's bytes arrive late.
struct Night {
  std::ostringstream out;
  TrackWriter writer;

  explicit Night(OutputOptions options) : writer(std::move(options), out) {}

  void play(const MetadataList& metadata, std::chrono::nanoseconds offset,
            std::chrono::nanoseconds late = 0ns) {
    static const auto start = std::chrono::steady_clock::now();
    writer.update(metadata, TrackStamp{.connection = 1,
                                       .stream_position = offset,
                                       .arrival = start + late,
                                       .wall = WALL + offset + late});
  }
};

OutputOptions setlist_at(const std::string& path) {
  OutputOptions options;
  options.quiet = true;
  options.setlist = path;
  return options;
}

TEST(Setlist, OneLinePerTrackAsItComesAndANewListForEachRun) {
  TempDir dir;
  const std::string path = dir / "deep/set.txt";
  {
    Night run(setlist_at(path));
    run.play({{"artist", "Nova Static"}, {"title", "Glass Harbour"}}, 0s);
    EXPECT_EQ(read_file(path), "0:00 Nova Static - Glass Harbour\n") << "written at once";
    run.play({{"album", "no artist, no title"}}, 30s);  // not a track
    run.play({{"title", "Line\nBreak"}}, 65'900ms, 1s);
    run.play({{"artist", "Only Artist"}}, 3599s);
    run.play({{"artist", "K"}, {"title", "Long"}, {"artist", "Kilo Delta"}}, 3665'500ms);
  }
  EXPECT_EQ(read_file(path),
            "0:00 Nova Static - Glass Harbour\n"
            "1:05 Line\u240aBreak\n"
            "59:59 Only Artist\n"
            "1:01:05 Kilo Delta - Long\n");
  {
    Night run(setlist_at(path));  // a run with no track adds nothing
  }
  {
    Night run(setlist_at(path));
    run.play({{"title", "Second Night"}}, 12s);
  }
  EXPECT_EQ(read_file(path),
            "0:00 Nova Static - Glass Harbour\n"
            "1:05 Line\u240aBreak\n"
            "59:59 Only Artist\n"
            "1:01:05 Kilo Delta - Long\n"
            "\n"
            "0:00 Second Night\n");

  // A file that someone left without its last line end still gets the blank line.
  const std::string edited = dir / "edited.txt";
  write_file(edited, "my notes");
  Night(setlist_at(edited)).play({{"title", "T"}}, 0s);
  EXPECT_EQ(read_file(edited), "my notes\n\n0:00 T\n");
}

TEST(Setlist, ACueSheetWhenTheNameEndsInCue) {
  TempDir dir;
  const std::string path = dir / "Friday.CUE";
  {
    Night run(setlist_at(path));
    run.play({{"artist", "Nova Static"}, {"title", "Glass \"Harbour\""}}, 0s);
    run.play({{"title", "Don't Wait"}}, 3665'500ms);
  }
  {
    Night run(setlist_at(path));
    run.play({{"artist", "Kilo Delta"}, {"title", "Northbound"}}, 90s);
  }
  const std::string first_started = local_time_text(WALL);
  const std::string second_started = local_time_text(WALL + 90s);
  EXPECT_EQ(read_file(path), "REM STARTED " + first_started +
                                 "\n"
                                 "FILE \"Friday.wav\" WAVE\n"
                                 "  TRACK 01 AUDIO\n"
                                 "    TITLE \"Glass 'Harbour'\"\n"
                                 "    PERFORMER \"Nova Static\"\n"
                                 "    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n"
                                 "    TITLE \"Don't Wait\"\n"
                                 "    INDEX 01 61:05:37\n"
                                 "\n"
                                 "REM STARTED " +
                                 second_started +
                                 "\n"
                                 "FILE \"Friday.wav\" WAVE\n"
                                 "  TRACK 03 AUDIO\n"
                                 "    TITLE \"Northbound\"\n"
                                 "    PERFORMER \"Kilo Delta\"\n"
                                 "    INDEX 01 00:00:00\n");
}

// A setlist that cannot be written is said once per track; everything else
// goes on, and a later track that can be written starts the list.
TEST(Setlist, AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  TempDir dir;
  const std::string path = dir / "set.txt";
  std::filesystem::create_directory(path);
  OutputOptions options = setlist_at(path);
  options.quiet = false;
  Night run(options);
  run.play({{"title", "A"}}, 0s);
  EXPECT_TRUE(
      run.out.str().starts_with("Error encountered while trying to write to " + path + ": "))
      << run.out.str();
  EXPECT_TRUE(run.out.str().ends_with("\n - A\n")) << run.out.str();
  std::filesystem::remove(path);
  run.play({{"title", "B"}}, 10s);
  EXPECT_EQ(read_file(path), "0:10 B\n");
}

// The same times reach the format, the templates and the overlay's JSON, by
// names that no comment field can have.
TEST(TrackTimes, TheFormatTemplatesAndTheJsonSeeThem) {
  TempDir dir;
  OutputOptions options;
  options.output_format = "[{{Offset}}] {{title}}";
  options.outfile = dir / "chapters.txt";
  options.append = true;
  options.template_ =
      "% for t in tracks:\n"
      "{{ t['Offset'] }} {{ t['OffsetSeconds'] }} {{ len(t['Started']) }} {{ t['title'] }} "
      "{{ t.get('offset', '') }}\n"
      "% end\n";
  Night run(options);
  run.play({{"title", "One"}, {"Offset", "?"}, {"offset", "lower case is a comment's"}}, 0s);
  run.play({{"title", "Two"}}, 3723'250ms);
  EXPECT_EQ(run.out.str(), "[0:00] One\n[1:02:03] Two\n");
  EXPECT_EQ(read_file(*options.outfile),
            "0:00 0.000 25 One lower case is a comment&#039;s\n"
            "1:02:03 3723.250 25 Two \n");
  const std::string started = local_time_text(WALL + 3723'250ms);
  const std::string json = overlay::now_playing_json(run.writer.tracks());
  EXPECT_TRUE(json.starts_with(
      std::string(R"({"track":{"title":"Two","Offset":"1:02:03","OffsetSeconds":"3723.250",)") +
      R"("Started":")" + started + R"("},"tracks":[{"title":"One","Offset":"0:00",)"))
      << json;
}

}  // namespace
}  // namespace spinwatch::output
