// The Listener as a library user runs it: start() on this thread, a source
// client on a helper thread, and SIGINT (taken by start's own handler) to end
// serving once the client is done.

#include "spinwatch/listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_server.h"
#include "support/source_client.h"

namespace spinwatch {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const std::string STREAM = three_tracks();
const std::string HEAD = SOURCE_HEAD;
const std::string TRACK_LINES = THREE_TRACK_LINES;

// Bounded wait for a count that the serving thread raises.
bool wait_for_count(const std::atomic<int>& count, int at_least) {
  for (int attempt = 0; attempt < 1200 && count.load() < at_least; ++attempt) ::usleep(25'000);
  return count.load() >= at_least;
}

struct Outcome {
  std::string out, err;
  bool interrupted = false;  // the client got as far as sending SIGINT
};

// Runs `listener.start()` here while `client(port)` runs on a helper thread
// once the port listens; SIGINT follows the client. Nothing is sent if the
// port never listened, so a failing start() cannot be followed by a signal.
Outcome serve(const ListenerOptions& options, const std::function<void(std::uint16_t)>& client) {
  Outcome outcome;
  std::thread helper([&] {
    const int probe = connect_when_listening(static_cast<std::uint16_t>(options.port));
    if (probe < 0) return;
    ::close(probe);
    client(static_cast<std::uint16_t>(options.port));
    outcome.interrupted = true;
    ::kill(::getpid(), SIGINT);
  });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    Listener(options).start();
  } catch (...) {
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    helper.join();
    throw;
  }
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  helper.join();
  return outcome;
}

class ListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("spinwatch-listener-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ListenerTest, StartUpLinesAndTrackLinesFollowQuietAndOutfile) {
  const std::string file = (dir_ / "sub" / "now.txt").string();
  struct Case {
    bool quiet;
    std::optional<std::string> outfile;
    std::string expected;  // {port} stands for the port
    bool file_written;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, "Listening on port {port}.\n" + TRACK_LINES, false},
      {false, "", "Listening on port {port}.\n" + TRACK_LINES, false},
      {false, file, "Listening on port {port}.\nOutputting to " + file + "\n" + TRACK_LINES, true},
      {true, std::nullopt, "", false},
      {true, "", "", false},
      {true, file, "", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "sub");
    ListenerOptions options;
    options.port = free_port();
    options.quiet = c.quiet;
    options.outfile = c.outfile;
    const Outcome outcome = serve(options, [](std::uint16_t port) { stream(port, STREAM); });
    std::string expected = c.expected;
    if (const auto at = expected.find("{port}"); at != std::string::npos)
      expected.replace(at, 6, std::to_string(options.port));
    const std::string label =
        std::string(c.quiet ? "quiet" : "loud") + ", outfile " + c.outfile.value_or("none");
    EXPECT_TRUE(outcome.interrupted) << label;
    EXPECT_EQ(outcome.out, expected) << label;
    EXPECT_EQ(outcome.err, "") << label;
    EXPECT_EQ(fs::exists(file), c.file_written) << label;
    if (c.file_written) {
      EXPECT_EQ(slurp(file), "Artist 3 - Title 3") << label;
    }
  }
}

// The custom callback gets every list, after the writer, on the serving thread.
TEST_F(ListenerTest, CustomCallbackAloneGetsEveryList) {
  std::vector<MetadataList> lists;
  ListenerOptions options;
  options.port = free_port();
  options.quiet = true;
  options.custom_callback = [&](const MetadataList& metadata) { lists.push_back(metadata); };
  const Outcome outcome = serve(options, [](std::uint16_t port) { stream(port, STREAM); });
  EXPECT_EQ(outcome.out, "");
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0],
            (MetadataList{{"title", "Title & One"}, {"artist", "Artist One"}, {"genre", "House"}}));
  EXPECT_EQ(lists[2].back(), (std::pair<std::string, std::string>{"track", "7"}));
}

TEST_F(ListenerTest, PortAlreadyTakenFailsAfterTheStartUpLinesAndTheFile) {
  platform::TcpServer holder(0, -1);
  const std::string file = (dir_ / "sub" / "now.txt").string();
  ListenerOptions options;
  options.port = holder.port();
  options.outfile = file;
  testing::internal::CaptureStdout();
  EXPECT_THROW(Listener(options).start(), BindError);
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "Listening on port " + std::to_string(options.port) + ".\nOutputting to " + file + "\n");
  EXPECT_TRUE(fs::is_regular_file(file));
}

// A stream that is not Ogg is reported with the peer's address; the next
// connection is served with the same writer and history.
TEST_F(ListenerTest, FailedConnectionIsReportedAndServingGoesOn) {
  const std::string file = (dir_ / "recent.txt").string();
  ListenerOptions options;
  options.port = free_port();
  options.quiet = true;
  options.outfile = file;
  options.append = true;
  std::uint16_t bad_port = 0;
  const Outcome outcome = serve(options, [&](std::uint16_t port) {
    stream(port, STREAM.substr(0, SECOND_TRACK));  // the first track alone
    const int bad = connect_to(port);
    bad_port = local_port(bad);
    send_all(bad, HEAD + "this is not an Ogg stream at all");
    ::shutdown(bad, SHUT_WR);
    drain_until_closed(bad);
    ::close(bad);
    stream(port, STREAM);
  });
  EXPECT_EQ(outcome.err, "Connection from 127.0.0.1:" + std::to_string(bad_port) +
                             " failed: Not a valid ogg file!\n");
  EXPECT_EQ(slurp(file),
            "Artist One - Title & One\n" + TRACK_LINES.substr(0, TRACK_LINES.size() - 1));
}

// A second source that connects during a stream waits in the queue: all of the
// first stream's tracks come before any of the second's, although the second
// had sent everything before the first finished.
TEST_F(ListenerTest, SecondConnectionWaitsUntilTheFirstEnds) {
  std::atomic<int> count = 0;
  std::vector<std::string> titles;
  ListenerOptions options;
  options.port = free_port();
  options.quiet = true;
  options.custom_callback = [&](const MetadataList& metadata) {
    for (const auto& [name, value] : metadata)
      if (name == "title") titles.push_back(value);
    ++count;
  };
  const std::string other = STREAM;  // same tracks; the order shows who was served when
  serve(options, [&](std::uint16_t port) {
    const int first = connect_to(port);
    send_all(first, HEAD + STREAM.substr(0, AFTER_FIRST_HEADER));
    ASSERT_TRUE(wait_for_count(count, 1));
    const int second = connect_to(port);
    send_all(second, HEAD + "\x01" + other);  // not Ogg: would fail at once if served now
    ::shutdown(second, SHUT_WR);
    send_all(first, STREAM.substr(AFTER_FIRST_HEADER));
    ::shutdown(first, SHUT_WR);
    drain_until_closed(first);
    drain_until_closed(second);
    ::close(first);
    ::close(second);
  });
  EXPECT_EQ(titles, (std::vector<std::string>{"Title & One", "T\xc3\xaftle <2>", "Title 3"}));
}

// Library use: SIGINT in the middle of a stream closes the connection and the
// port, and start() returns without printing anything.
TEST_F(ListenerTest, SigintDuringAStreamReturnsFromStart) {
  std::atomic<int> count = 0;
  ListenerOptions options;
  options.port = free_port();
  options.quiet = true;
  options.custom_callback = [&](const MetadataList&) { ++count; };
  int open_connection = -1;
  const Outcome outcome = serve(options, [&](std::uint16_t port) {
    open_connection = connect_to(port);
    send_all(open_connection, HEAD + STREAM.substr(0, AFTER_FIRST_HEADER));
    ASSERT_TRUE(wait_for_count(count, 1));
  });
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_EQ(outcome.out + outcome.err, "");
  drain_until_closed(open_connection);  // returns: the server closed it
  ::close(open_connection);
  EXPECT_EQ(connect_to(static_cast<std::uint16_t>(options.port)), -1) << "the port still listens";

  // start() can run again and sets everything up afresh. (Another port: without
  // address reuse the old one stays blocked while its closed connection lingers.)
  options.port = free_port();
  const Outcome again = serve(options, [](std::uint16_t) {});
  EXPECT_TRUE(again.interrupted);
}

// With `from` the listener opens no port: it listens to the stream as a
// client, reports its titles through the writer and the custom callback, and
// SIGINT in the middle of the stream returns from start() as in serving.
TEST_F(ListenerTest, FromAStreamOnAirUntilSigint) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  const std::uint16_t port = local_port(server);

  std::atomic<int> count = 0;
  ListenerOptions options;
  options.from = "http://127.0.0.1:" + std::to_string(port) + "/live";
  options.custom_callback = [&](const MetadataList&) { ++count; };
  options.setlist = (dir_ / "set.txt").string();
  bool both = false;
  std::thread helper([&] {
    const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    const auto block = [](const std::string& title) {
      const std::string text = "StreamTitle='" + title + "';";
      return std::string(1, '\x03') + text + std::string(48 - text.size(), '\0');
    };
    send_all(connection, "HTTP/1.0 200 OK\r\nicy-metaint: 2\r\n\r\nab" +
                             block("Artist 1 - Title 1") + "cd" + block("Artist 1 - Title 1") +
                             "ef" + block("Artist 2 - Title 2") + "gh");
    both = wait_for_count(count, 2);
    ::kill(::getpid(), SIGINT);
    drain_until_closed(connection);  // returns: spinwatch closed it
    ::close(connection);
  });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Listener(options).start();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  helper.join();
  ::close(server);
  EXPECT_TRUE(both);
  EXPECT_EQ(out, "Listening to " + *options.from + ".\nWriting the setlist to " + *options.setlist +
                     "\nArtist 1 - Title 1\nArtist 2 - Title 2\n");
  EXPECT_EQ(err, "");
  // Both came at once: by their arrival, the second starts where the first did.
  EXPECT_EQ(slurp(*options.setlist), "0:00 Artist 1 - Title 1\n0:00 Artist 2 - Title 2\n");
}

}  // namespace
}  // namespace spinwatch
