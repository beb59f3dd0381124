// A whole run with a setlist: a chained stream whose links have known lengths
// goes through the port, and every output shows the same offsets, whether the
// stream comes slowly or in bursts, run after run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "spinwatch/listener.h"
#include "support/http_client.h"
#include "support/ogg_builder.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using namespace testing_support;
using output::testing::read_file;

// 65.5 s at 44100 Hz, 3599.5 s at 48000 Hz, then a link at 22050 Hz: the
// tracks start at 0:00, 1:05 and 1:01:05.
std::string three_links() {
  intake::testing::OggBuilder stream;
  intake::testing::vorbis_link(stream, 44100, 44100 * 65 + 22050, {"ARTIST=A1", "TITLE=T1"}, 1);
  intake::testing::vorbis_link(stream, 48000, 48000 * 3599 + 24000, {"ARTIST=A2", "TITLE=T2"}, 2);
  intake::testing::vorbis_link(stream, 22050, 22050 * 10, {"ARTIST=A3", "TITLE=T3"}, 3);
  return stream.bytes;
}

// Sends the stream in `pieces` parts with a pause after each, and waits until
// the server has taken it all.
void send_in_pieces(std::uint16_t port, const std::string& body, std::size_t pieces,
                    std::chrono::milliseconds pause) {
  const int fd = connect_when_listening(port);
  if (fd < 0) return;
  const std::string bytes = SOURCE_HEAD + body;
  const std::size_t size = bytes.size() / pieces + 1;
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    send_all(fd, bytes.substr(at, size));
    std::this_thread::sleep_for(pause);
  }
  ::shutdown(fd, SHUT_WR);
  drain_until_closed(fd);
  ::close(fd);
}

// One run of the listener: `send` streams, then SIGINT ends the run.
template <class Send>
void run(ListenerOptions options, Send send) {
  options.port = free_port();
  const auto port = static_cast<std::uint16_t>(options.port);
  std::thread client([&] {
    send(port);
    ::kill(::getpid(), SIGINT);
  });
  Listener(options).start();
  client.join();
}

TEST(ListenerSetlist, EveryOutputShowsTheStreamsOwnOffsets) {
  output::testing::TempDir dir;
  const std::string stream = three_links();
  const std::string lines = "0:00 A1 - T1\n1:05 A2 - T2\n1:01:05 A3 - T3\n";

  ListenerOptions options;
  options.quiet = true;
  options.setlist = dir / "set.txt";
  options.outfile = dir / "chapters.txt";
  options.append = true;
  options.template_ =
      "% for t in tracks:\n{{ t['Offset'] }} {{ t['OffsetSeconds'] }} {{ t['title'] }}\n% end\n";
  options.web_port = free_port();
  const auto web = static_cast<std::uint16_t>(*options.web_port);
  std::string document;
  // Slowly: a pause after each of 12 pieces, so the tracks arrive well apart
  // in time but far closer than their stream offsets.
  run(options, [&](std::uint16_t port) {
    const int probe = connect_when_listening(port);
    if (probe < 0) return;
    ::close(probe);
    EventClient events(web);
    send_in_pieces(port, stream, 12, std::chrono::milliseconds(40));
    if (events.wait_for("id: 3\n")) document = body_of(get(web, "/now-playing.json"));
  });
  EXPECT_EQ(read_file(*options.setlist), lines);
  EXPECT_EQ(read_file(*options.outfile), "0:00 0.000 T1\n1:05 65.500 T2\n1:01:05 3665.000 T3\n");
  EXPECT_NE(document.find(R"({"track":{"artist":"A3","title":"T3","Offset":"1:01:05",)"
                          R"("OffsetSeconds":"3665.000","Started":")"),
            std::string::npos)
      << document;

  // In one burst, then in bursts of a few bytes: the same offsets, each run
  // a list of its own.
  options.web_port.reset();
  run(options, [&](std::uint16_t port) { testing_support::stream(port, stream); });
  run(options, [&](std::uint16_t port) {
    send_in_pieces(port, stream, stream.size() / 7, std::chrono::milliseconds(0));
  });
  EXPECT_EQ(read_file(*options.setlist), lines + "\n" + lines + "\n" + lines);

  options.setlist = dir / "set.cue";
  run(options, [&](std::uint16_t port) { testing_support::stream(port, stream); });
  const std::string cue = read_file(*options.setlist);
  const std::string tracks =
      "FILE \"set.wav\" WAVE\n"
      "  TRACK 01 AUDIO\n    TITLE \"T1\"\n    PERFORMER \"A1\"\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    TITLE \"T2\"\n    PERFORMER \"A2\"\n    INDEX 01 01:05:37\n"
      "  TRACK 03 AUDIO\n    TITLE \"T3\"\n    PERFORMER \"A3\"\n    INDEX 01 61:05:00\n";
  EXPECT_TRUE(cue.starts_with("REM STARTED ")) << cue;
  EXPECT_TRUE(cue.ends_with(tracks)) << cue;
}

}  // namespace
}  // namespace spinwatch
