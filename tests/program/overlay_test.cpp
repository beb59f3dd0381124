// The overlay as a user runs it: the real executable with --web-port, a source
// client streaming into it, and plain HTTP clients reading the overlay.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/track_history.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/ogg_builder.h"

namespace spinwatch {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

ChildProcess spinwatch(Args args, const std::string& directory = ".") {
  args.insert(args.begin(), SPINWATCH_EXE);
  return ChildProcess(args, directory);
}

struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("spinwatch-overlay-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

std::string le32(std::size_t n) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return bytes;
}

// A stream of `count` tracks, one comment header page each, with titles
// "Track 1" and up (and some padding in a comment of its own).
std::string many_tracks(int count, std::size_t padding) {
  intake::testing::OggBuilder builder;
  for (int i = 1; i <= count; ++i) {
    const std::vector<std::string> comments = {"ARTIST=Artist", "TITLE=Track " + std::to_string(i),
                                               "COMMENT=" + std::string(padding, 'x')};
    std::string packet = "\x03vorbis" + le32(4) + "test" + le32(comments.size());
    for (const std::string& comment : comments) packet += le32(comment.size()) + comment;
    packet += '\x01';
    builder.packets({packet});
  }
  return builder.bytes;
}

// Whether the server's end of the connection from `client` to `server` (both
// ports on this machine) is still established, as the kernel lists it.
bool server_end_established(std::uint16_t server, std::uint16_t client) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  const auto port_of = [](const std::string& address) {
    return std::stoul(address.substr(address.find(':') + 1), nullptr, 16);
  };
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (port_of(local) == server && port_of(remote) == client) return state == "01";
  }
  return false;
}

// A record of the document: its comment fields, then its times (the offset by
// the stream's clock, and a start time that any_start() blanks out).
std::string with_times(const std::string& fields, const char* offset, const char* seconds) {
  return "{" + fields + R"(,"Offset":")" + offset + R"(","OffsetSeconds":")" + seconds +
         R"(","Started":"*"})";
}

// `text` with every start time as "*": the time of day of the test run.
std::string any_start(const std::string& text) {
  return std::regex_replace(text, std::regex(R"("Started":"[^"]*")"), R"("Started":"*")");
}

// The fixture's links are 3 s each.
const std::string ONE =
    with_times(R"("title":"Title & One","artist":"Artist One","genre":"House")", "0:00", "0.000");
const std::string TWO = with_times(R"("bpm":"124","title":"T)"
                                   "\xC3\xAFtle <2>"
                                   R"(","artist":")"
                                   "\xC3\x84rtist Zwei\"",
                                   "0:03", "3.000");
const std::string THREE = with_times(
    R"("title":"Title 3","artist":"Artist 3","year":"2026","track":"7")", "0:06", "6.000");

TEST(ProgramOverlay, ServesEachTrackAsEventJsonAndOutputAndEndsWithCtrlC) {
  TempDir dir;
  const std::uint16_t source = free_port(), web = free_port();
  const fs::path html = dir.path / "now.html";
  ChildProcess child = spinwatch({"-p", std::to_string(source), "--web-port", std::to_string(web),
                                  "-o", html.string(), "-f", "<b>{{title}}</b>", "-a", "-m", "2"});
  ASSERT_TRUE(
      child.wait_for_output("Browser overlay at http://127.0.0.1:" + std::to_string(web) + "/\n"))
      << child.out() << child.err();
  EventClient events(web);
  ASSERT_TRUE(events.wait_for("retry: 2000\n\n"));

  stream(source, three_tracks());
  // Events come in order: once the third has ended, all three are there.
  EXPECT_TRUE(events.wait_for("id: 3\ndata: ") && events.wait_for("]}\n\n")) << events.received();
  const std::string received = any_start(events.received());
  const std::string document = "{\"track\":" + THREE + ",\"tracks\":[" + TWO + "," + THREE + "]}";
  EXPECT_NE(received.find("id: 1\ndata: {\"track\":" + ONE + ",\"tracks\":[" + ONE + "]}\n\n"),
            std::string::npos)
      << received;
  EXPECT_NE(received.find("id: 2\ndata: {\"track\":" + TWO + ","), std::string::npos) << received;
  EXPECT_NE(received.find("id: 3\ndata: " + document + "\n\n"), std::string::npos) << received;
  EXPECT_EQ(any_start(body_of(get(web, "/now-playing.json"))), document);

  const std::string output = get(web, "/output");
  // The format's text, whatever the file's name: titles are not markup.
  EXPECT_NE(output.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(body_of(output), slurp(html));
  EXPECT_EQ(body_of(output), "<b>T\xC3\xAFtle <2></b>\n<b>Title 3</b>");

  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_TRUE(child.out().ends_with("\n Exiting\n"));
  EXPECT_TRUE(events.wait_for_end());
  EXPECT_EQ(connect_to(web), -1);
}

// Tracks as fast as the source sends them, while one browser never reads: the
// stream goes through whole, the stuck browser is dropped, and a reading one
// (which reconnects when dropped, as browsers do) ends with the last track.
TEST(ProgramOverlay, StuckBrowserNeverHoldsUpTheSource) {
  const std::uint16_t source = free_port(), web = free_port();
  ChildProcess child =
      spinwatch({"-q", "-p", std::to_string(source), "--web-port", std::to_string(web)});
  const int probe = connect_when_listening(web);
  ASSERT_GE(probe, 0);
  ::close(probe);
  EventClient stuck(web);
  ASSERT_TRUE(stuck.wait_for("retry: 2000\n\n"));

  // Events large enough to fill what the system buffers for a browser (each
  // comment header's packet is one page): a newer event replaces one that has
  // not begun, so only a full socket holds anything up.
  constexpr int TRACKS = 300;
  const std::string last = "\"title\":\"Track " + std::to_string(TRACKS) + "\"";
  std::thread sender([&] { stream(source, many_tracks(TRACKS, 60'000)); });
  bool seen = false;
  for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
    EventClient reader(web);
    seen = reader.wait_for(last);
  }
  EXPECT_TRUE(seen);
  sender.join();  // stream() returns once spinwatch has closed the source connection
  // The stuck browser's connection is closed within the stated time, unread:
  // the server's end of it leaves the established state.
  const std::uint16_t stuck_port = local_port(stuck.fd());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (server_end_established(web, stuck_port) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(server_end_established(web, stuck_port));
  EXPECT_TRUE(stuck.wait_for_end());
  EXPECT_EQ(stuck.received().find(last), std::string::npos);
  EXPECT_NE(body_of(get(web, "/now-playing.json")).find(last), std::string::npos);
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

// The process's peak resident memory so far (the kernel's high-water mark).
std::size_t peak_resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// Streams `stream` into a fresh program run with `args`, with an event client
// that reads everything and keeps none of it when `events` is set; the
// program's peak memory once the last track is through.
std::size_t peak_after_stream(Args args, const std::string& stream_bytes, const std::string& last,
                              bool events) {
  const std::uint16_t source = free_port(), web = free_port();
  args.insert(args.end(), {"-p", std::to_string(source)});
  if (events) args.insert(args.end(), {"--web-port", std::to_string(web)});
  ChildProcess child = spinwatch(args);
  const int probe = connect_when_listening(source);
  EXPECT_GE(probe, 0);
  ::close(probe);
  // A browser that falls behind is dropped and comes back, as browsers do; the
  // one that comes back gets the newest track first.
  std::atomic<bool> seen = !events;
  std::thread reader;
  if (events) {
    reader = std::thread([web, &last, &seen] {
      for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        const int fd = connect_when_listening(web);
        if (fd < 0) return;
        send_all(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        std::string tail;
        for (std::string chunk; !seen && read_some(fd, chunk, 60'000); chunk.clear()) {
          tail += chunk;
          seen = tail.find(last) != std::string::npos;
          if (tail.size() > last.size()) tail.erase(0, tail.size() - last.size());
        }
        ::close(fd);
      }
    });
  }
  stream(source, stream_bytes);
  if (reader.joinable()) reader.join();
  EXPECT_TRUE(seen) << "the event with " << last << " never came";
  const std::size_t peak = peak_resident(child.pid());
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0) << child.err();
  return peak;
}

// Every track the writer keeps is kept once: the overlay shows the writer's
// history and holds no copy of its own, so titles of many megabytes cost the
// overlay about one event's text, however many of them come and with no -m.
TEST(ProgramOverlay, HugeTitlesCostTheOverlayNoHistoryOfItsOwn) {
  constexpr int TRACKS = 30;
  constexpr std::size_t MiB = 1 << 20;
  intake::testing::OggBuilder builder;
  for (int i = 1; i <= TRACKS; ++i) {
    builder.long_packet(intake::testing::comment_packet(
        {"ARTIST=" + std::to_string(i), "TITLE=" + std::string(15 * MiB, 'x')}));
  }
  // A writer that neither prints nor writes (an output file named by empty
  // text) keeps the history in both runs: the difference is the overlay's.
  const Args args = {"-q", "-a", "-o", ""};
#if defined(__SANITIZE_ADDRESS__)
  // Freed memory goes straight back, not into the sanitizer's quarantine.
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string kept = given ? given : "";
  ::setenv("ASAN_OPTIONS", (kept + ":quarantine_size_mb=0").c_str(), 1);
#endif
  const std::string last = "id: " + std::to_string(TRACKS) + "\ndata: {\"track\":{\"artist\":\"" +
                           std::to_string(TRACKS) + "\"";
  const std::size_t without = peak_after_stream(args, builder.bytes, last, false);
  const std::size_t with = peak_after_stream(args, builder.bytes, last, true);
#if defined(__SANITIZE_ADDRESS__)
  ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
#endif
  // The overlay holds at most the records of the writer's history and of the
  // event in flight, as JSON: about the history's ceiling, and some room.
  EXPECT_LT(with, without + output::TrackHistory::CEILING + 64 * MiB)
      << "peak " << with / MiB << " MiB with the overlay, " << without / MiB << " MiB without";
  std::cout << "[ MEMORY   ] peak " << with / MiB << " MiB with the overlay, " << without / MiB
            << " MiB without" << std::endl;
}

TEST(ProgramOverlay, InteractiveSetUpKeepsTheOverlayOptions) {
  const std::uint16_t source = free_port(), web = free_port();
  ChildProcess child = spinwatch({"-i", "--web-port", std::to_string(web)});
  child.send(std::to_string(source) + "\n\n\n");
  ASSERT_TRUE(child.wait_for_output("): spinwatch --port " + std::to_string(source) +
                                    " --web-port " + std::to_string(web) + "\n"))
      << child.out();
  ASSERT_TRUE(child.wait_for_output("Browser overlay at http://127.0.0.1:" + std::to_string(web)));
  EXPECT_TRUE(get(web, "/now-playing.json").starts_with("HTTP/1.1 200 OK\r\n"));
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(ProgramOverlay, OverlayPortThatCannotBeOpenedEndsWithStatus1) {
  const std::uint16_t source = free_port();
  ChildProcess child =
      spinwatch({"-q", "-p", std::to_string(source), "--web-port", "8080", "--web-host", "::g"});
  EXPECT_EQ(child.wait_exit(), 1);
  EXPECT_EQ(child.err(),
            "spinwatch: Cannot open the browser overlay on [::g]:8080: '::g' is not an IP "
            "address; give one such as 127.0.0.1 (this machine only) or 0.0.0.0 (every "
            "network). Choose another with --web-port or --web-host\n");
}

}  // namespace
}  // namespace spinwatch
