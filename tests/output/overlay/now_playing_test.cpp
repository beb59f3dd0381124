#include "output/overlay/now_playing.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/overlay/content_type.h"
#include "output/overlay/now_playing_json.h"

namespace spinwatch::output::overlay {
namespace {

using namespace std::string_literals;

TrackHistory history_of(const std::vector<MetadataList>& tracks,
                        std::optional<std::size_t> bound = std::nullopt) {
  TrackHistory history(bound);
  for (const MetadataList& track : tracks) history.add(TrackRecord(track));
  return history;
}

TEST(OverlayJson, DocumentHoldsTheNewestTrackAndTheHistoryInFieldOrder) {
  EXPECT_EQ(now_playing_json(TrackHistory()), R"({"track":null,"tracks":[]})");
  EXPECT_EQ(now_playing_json(history_of({{{"title", "One"}, {"artist", "A"}},
                                         {{"artist", "B"}, {"title", "Two"}, {"bpm", "124"}}})),
            R"({"track":{"artist":"B","title":"Two","bpm":"124"},)"
            R"("tracks":[{"title":"One","artist":"A"},{"artist":"B","title":"Two","bpm":"124"}]})");
}

// Whatever a comment holds, the document stays valid JSON on one line: quotes,
// backslashes and control characters are escaped, other text passes as UTF-8.
TEST(OverlayJson, EscapesWhatWouldBreakTheDocumentOrTheEventLine) {
  const std::string json =
      now_playing_json(history_of({{{"title", "a \"b\" \\ c\nd\re\tf\x01</script>"},
                                    {"artist", "\xc3\x84rtist \xe2\x80\xa8"}}}));
  EXPECT_EQ(json, R"({"track":{"title":"a \"b\" \\ c\nd\re\tf\u0001</script>","artist":")"
                  "\xc3\x84rtist \xe2\x80\xa8"
                  R"("},"tracks":[{"title":"a \"b\" \\ c\nd\re\tf\u0001</script>","artist":")"
                  "\xc3\x84rtist \xe2\x80\xa8"
                  R"("}]})");
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(json.find('\r'), std::string::npos);
}

std::shared_ptr<const std::string> text(const std::string& t) {
  return std::make_shared<const std::string>(t);
}

std::string joined(const Pieces& pieces) {
  std::string all;
  for (const SharedText& piece : pieces) all += piece.view();
  return all;
}

TEST(OverlayNowPlaying, ShowsTheWritersHistoryAndNumbersEachEventByIt) {
  TrackHistory history(2);
  UpdateMaker updates;
  NowPlaying now(text("start"));
  EXPECT_TRUE(now.event().empty());
  EXPECT_EQ(joined(now.json()), R"({"track":null,"tracks":[]})");
  EXPECT_EQ(now.output_text().view(), "start");
  const auto one = text("one");
  for (const char* title : {"1", "2", "3"}) {
    history.add(TrackRecord(MetadataList{{"title", title}}));
    now.add(updates.make(history, one));
  }
  EXPECT_EQ(now.sequence(), 3u);
  const std::string json = joined(now.json());
  EXPECT_EQ(json, R"({"track":{"title":"3"},"tracks":[{"title":"2"},{"title":"3"}]})");
  EXPECT_EQ(json, now_playing_json(history));
  EXPECT_EQ(size_of(now.json()), json.size());
  EXPECT_EQ(joined(now.event()), "id: 3\ndata: " + json + "\n\n");
  EXPECT_EQ(now.output_text().view(), "one");
}

// The overlay holds no history of its own: what the writer's history let go
// (to its bound or to stay under its memory ceiling) is gone from the overlay
// too, and every document matches the history, also for a maker that starts
// late or skips a few tracks.
TEST(OverlayNowPlaying, FollowsTheWritersHistoryWhateverItDrops) {
  for (const std::size_t every : {1u, 3u}) {
    TrackHistory history(std::nullopt, 3 * TrackHistory::MIN_TRACK_COST);
    UpdateMaker updates;
    NowPlaying now(text(""));
    for (int i = 0; i < 100; ++i) {
      history.add(TrackRecord(MetadataList{{"title", std::to_string(i)}}));
      if (i % every != 0 && i != 99) continue;
      now.add(updates.make(history, text("")));
      ASSERT_EQ(joined(now.json()), now_playing_json(history)) << i;
    }
    EXPECT_EQ(now.sequence(), 100u);
    EXPECT_EQ(
        joined(now.json()),
        R"({"track":{"title":"99"},"tracks":[{"title":"97"},{"title":"98"},{"title":"99"}]})");
  }
}

// A track's update costs its own text: the records before it are shared with
// the update before, not made again.
TEST(OverlayNowPlaying, SharesEachRecordsTextBetweenUpdates) {
  TrackHistory history;
  UpdateMaker updates;
  history.add(TrackRecord(MetadataList{{"title", std::string(1000, 'a')}}));
  const TrackUpdate first = updates.make(history, text(""));
  history.add(TrackRecord(MetadataList{{"title", "b"}}));
  const TrackUpdate second = updates.make(history, text(""));
  // {"track": first , "tracks":[ first ]} and then ... "tracks":[ first , second ]}
  ASSERT_EQ(first.document.size(), 5u);
  ASSERT_EQ(second.document.size(), 7u);
  EXPECT_EQ(first.document[3].view().data(), second.document[3].view().data());
}

TEST(OverlayContentType, TemplateOutputIsTypedByItsExtensionTheFormatsIsPlainText) {
  const std::pair<const char*, const char*> cases[] = {
      {"now.svg", "image/svg+xml"},
      {"now.xhtml", "application/xhtml+xml"},
      {"now.js", "text/plain; charset=utf-8"},
      {"now.JS", "text/plain; charset=utf-8"},
      {"now.html", "text/html; charset=utf-8"},
      {"dir/NOW.HTM", "text/html; charset=utf-8"},
      {"now.json", "application/json; charset=utf-8"},
      {"now.xml", "application/xml"},
      {"now.css", "text/css; charset=utf-8"},
      {"now.txt", "text/plain; charset=utf-8"},
      {"now", "text/plain; charset=utf-8"},
      {"dir.html/now", "text/plain; charset=utf-8"},
      {".html", "text/plain; charset=utf-8"},
      {"now.exe", "text/plain; charset=utf-8"},
  };
  for (const auto& [name, type] : cases) {
    EXPECT_EQ(content_type_for(name, true), type) << name;
    EXPECT_EQ(content_type_for(name, false), "text/plain; charset=utf-8") << name;
  }
}

}  // namespace
}  // namespace spinwatch::output::overlay
