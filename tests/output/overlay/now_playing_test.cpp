#include "output/overlay/now_playing.h"

#include <gtest/gtest.h>

#include <string>

#include "output/overlay/content_type.h"
#include "output/overlay/now_playing_json.h"

namespace spinwatch::output::overlay {
namespace {

using namespace std::string_literals;

TEST(OverlayJson, DocumentHoldsTheNewestTrackAndTheHistoryInFieldOrder) {
  EXPECT_EQ(now_playing_json({}), R"({"track":null,"tracks":[]})");
  EXPECT_EQ(now_playing_json({{{"title", "One"}, {"artist", "A"}},
                              {{"artist", "B"}, {"title", "Two"}, {"bpm", "124"}}}),
            R"({"track":{"artist":"B","title":"Two","bpm":"124"},)"
            R"("tracks":[{"title":"One","artist":"A"},{"artist":"B","title":"Two","bpm":"124"}]})");
}

// Whatever a comment holds, the document stays valid JSON on one line: quotes,
// backslashes and control characters are escaped, other text passes as UTF-8.
TEST(OverlayJson, EscapesWhatWouldBreakTheDocumentOrTheEventLine) {
  const std::string json = now_playing_json({{{"title", "a \"b\" \\ c\nd\re\tf\x01</script>"},
                                              {"artist", "\xc3\x84rtist \xe2\x80\xa8"}}});
  EXPECT_EQ(json, R"({"track":{"title":"a \"b\" \\ c\nd\re\tf\u0001</script>","artist":")"
                  "\xc3\x84rtist \xe2\x80\xa8"
                  R"("},"tracks":[{"title":"a \"b\" \\ c\nd\re\tf\u0001</script>","artist":")"
                  "\xc3\x84rtist \xe2\x80\xa8"
                  R"("}]})");
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(json.find('\r'), std::string::npos);
}

TEST(OverlayNowPlaying, KeepsTheWritersBoundAndNumbersEachEvent) {
  NowPlaying now(2);
  EXPECT_EQ(now.event(), nullptr);
  EXPECT_EQ(*now.output_text(), "");
  now.add({{{"title", "1"}}, "one"});
  now.add({{{"title", "2"}}, std::nullopt});  // no new text: the last one stays
  EXPECT_EQ(*now.output_text(), "one");
  now.add({{{"title", "3"}}, "three"});
  EXPECT_EQ(now.sequence(), 3u);
  EXPECT_EQ(*now.json(), R"({"track":{"title":"3"},"tracks":[{"title":"2"},{"title":"3"}]})");
  EXPECT_EQ(*now.event(), "id: 3\ndata: " + *now.json() + "\n\n");
  EXPECT_EQ(*now.output_text(), "three");

  NowPlaying unbounded(std::nullopt);
  for (int i = 0; i < 100; ++i) unbounded.add({{{"title", std::to_string(i)}}, std::nullopt});
  EXPECT_TRUE(unbounded.json()->starts_with(R"({"track":{"title":"99"},"tracks":[{"title":"0"},)"));
}

TEST(OverlayContentType, ComesFromTheOutputFilesExtension) {
  const std::pair<const char*, const char*> cases[] = {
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
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

}  // namespace
}  // namespace spinwatch::output::overlay
