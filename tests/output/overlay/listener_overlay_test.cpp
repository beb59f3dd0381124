// The overlay in library use: start() runs it beside the source port, and
// SIGINT (taken by start's own handler) ends both and returns from start().

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "spinwatch/listener.h"
#include "support/http_client.h"

namespace spinwatch {
namespace {

using namespace testing_support;

TEST(ListenerOverlay, SigintEndsTheOverlayAndStartReturns) {
  ListenerOptions options;
  options.port = free_port();
  options.quiet = true;
  options.web_port = free_port();
  const auto web = static_cast<std::uint16_t>(*options.web_port);
  std::string document, end_of_stream;
  bool stream_ended = false;
  std::thread client([&] {
    const int probe = connect_when_listening(static_cast<std::uint16_t>(options.port));
    if (probe < 0) return;
    ::close(probe);
    EventClient events(web);
    stream(static_cast<std::uint16_t>(options.port), three_tracks());
    if (events.wait_for("id: 3\n")) document = body_of(get(web, "/now-playing.json"));
    ::kill(::getpid(), SIGINT);
    stream_ended = events.wait_for_end();
  });
  Listener(options).start();
  client.join();
  // The third link starts 6 s into the stream (two links of 3 s before it).
  const std::string record =
      R"(\{"title":"Title 3","artist":"Artist 3","year":"2026","track":"7","Offset":"0:06",)"
      R"("OffsetSeconds":"6\.000","Started":"[-0-9T:+]{25}"\})";
  EXPECT_TRUE(std::regex_match(
      document, std::regex(R"(\{"track":)" + record + R"(,"tracks":\[)" + record + R"(\]\})")))
      << document;
  EXPECT_TRUE(stream_ended);
  EXPECT_EQ(connect_to(web), -1);
}

TEST(ListenerOverlay, AnOverlayAddressThatCannotBeOpenedIsAWebBindError) {
  ListenerOptions options;
  options.port = free_port();
  options.quiet = true;
  options.web_port = 65536;
  try {
    Listener(options).start();
    ADD_FAILURE() << "started with web port 65536";
  } catch (const WebBindError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open the browser overlay on 127.0.0.1:65536: ports run from 0 to 65535");
  }
}

// Refused before anything is opened or printed: no "Listening on port N."
// followed by a failure.
TEST(ListenerOverlay, TheSourcePortForTheOverlayIsRefusedBeforeAnythingIsPrinted) {
  ListenerOptions options;
  options.port = free_port();
  options.web_port = options.port;
  std::ostringstream printed;
  std::streambuf* const console = std::cout.rdbuf(printed.rdbuf());
  try {
    Listener(options).start();
    ADD_FAILURE() << "started with the source port for the overlay";
  } catch (const WebBindError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open the browser overlay: --web-port " + std::to_string(options.port) +
                  " is the port that sources connect to (-p); give the overlay a port of its own");
  }
  std::cout.rdbuf(console);
  EXPECT_EQ(printed.str(), "");
}

}  // namespace
}  // namespace spinwatch
