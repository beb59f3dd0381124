// The overlay page in a real browser: headless Chromium loads it from the
// running program, the fixture's three tracks are streamed one by one, and the
// page's text must show each as it arrives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/headless_browser.h"
#include "support/http_client.h"

namespace spinwatch {
namespace {

using namespace testing_support;

// Where each chained stream of the fixture begins: its first page has the
// beginning-of-stream flag.
std::vector<std::size_t> track_starts(const std::string& stream) {
  std::vector<std::size_t> starts;
  for (std::size_t at = stream.find("OggS"); at != std::string::npos;
       at = stream.find("OggS", at + 1))
    if (at + 5 < stream.size() && (stream[at + 5] & 0x02) != 0) starts.push_back(at);
  return starts;
}

TEST(OverlayBrowser, PageShowsEachTrackAsItArrives) {
  const std::string chromium = chromium_path();
  ASSERT_FALSE(chromium.empty()) << "Chromium is missing: run tools/setup.sh to install it";
  const std::string stream = three_tracks();
  const std::vector<std::size_t> starts = track_starts(stream);
  ASSERT_EQ(starts.size(), 3u);

  const std::uint16_t source = free_port(), web = free_port();
  ChildProcess child(
      {SPINWATCH_EXE, "-q", "-p", std::to_string(source), "--web-port", std::to_string(web)});
  const int probe = connect_when_listening(web);
  ASSERT_GE(probe, 0);
  ::close(probe);

  HeadlessBrowser browser(chromium);
  ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(web) + "/?recent=2"));

  const int client = connect_when_listening(source);
  ASSERT_GE(client, 0);
  send_all(client, SOURCE_HEAD);
  const std::vector<std::vector<std::string>> expected = {
      {"Title & One", "Artist One"},
      {"T\xC3\xAFtle <2>", "\xC3\x84rtist Zwei", "Artist One \xE2\x80\x93 Title & One"},
      {"Title 3", "Artist 3", "\xC3\x84rtist Zwei \xE2\x80\x93 T\xC3\xAFtle <2>",
       "Artist One \xE2\x80\x93 Title & One"},
  };
  for (std::size_t track = 0; track < 3; ++track) {
    const std::size_t end = track + 1 < starts.size() ? starts[track + 1] : stream.size();
    send_all(client, stream.substr(starts[track], end - starts[track]));
    std::string text;
    EXPECT_TRUE(browser.wait_for_text(expected[track], text))
        << "track " << track + 1 << "; the page shows:\n"
        << text;
  }
  ::shutdown(client, SHUT_WR);
  drain_until_closed(client);
  ::close(client);
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
}  // namespace spinwatch
