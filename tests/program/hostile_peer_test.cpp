// The real program facing peers that misbehave over 127.0.0.1. Every case
// sits between two good streams: the program must report both streams' tracks
// and keep them all in one history (the appended output file), still serving
// afterwards. Each case is bounded in what it sends and ends by itself.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "intake/comment_reader.h"
#include "intake/packet_sequence.h"
#include "intake/request_head.h"
#include "support/child_process.h"
#include "support/ogg_builder.h"
#include "support/source_client.h"
#include "support/source_fixtures.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using testing_support::ChildProcess;
using namespace testing_support;

// Reads one "Name:   value kB" line of /proc/<pid>/status, in bytes.
std::size_t status_bytes(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  }
  return 0;
}

std::size_t open_descriptors(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

// Reads what the server sends until it closes the connection (or resets it).
std::string receive_all(int fd) {
  std::string reply;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
}

// Sends `bytes`, half-closes and reads the whole reply.
std::string send_and_read_reply(std::uint16_t port, const std::string& bytes) {
  const int fd = connect_when_listening(port);
  if (fd < 0) return "(no connection)";
  send_all(fd, bytes);
  ::shutdown(fd, SHUT_WR);
  const std::string reply = receive_all(fd);
  ::close(fd);
  return reply;
}

// Closes with a reset instead of an orderly end.
void reset(int fd) {
  const linger abort_now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
  ::close(fd);
}

class HostilePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = free_port();
    child_.emplace(std::vector<std::string>{SPINWATCH_EXE, "-p", std::to_string(port_), "-o",
                                            history_path(), "-a"});
    ASSERT_TRUE(child_->wait_for_output("Listening on port " + std::to_string(port_) + ".\n"))
        << child_->out();
    good_stream();
  }

  void TearDown() override {
    if (!child_) return;
    child_->interrupt();
    EXPECT_EQ(child_->wait_exit(), 0) << child_->err();
    // Nothing but connection failures on the error output: no sanitizer
    // report, no crash.
    std::string rest = child_->err();
    for (std::size_t at; (at = rest.find("Connection from ")) != std::string::npos;) {
      rest.erase(at, rest.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(rest, "");
  }

  std::string history_path() const { return dir_ / "history.txt"; }

  // The fixture's three tracks, reported on the console and added to the
  // history after everything before them.
  void good_stream() {
    stream(port_, three_tracks());
    expected_ += THREE_TRACK_LINES;
    ASSERT_TRUE(child_->wait_for_output(expected_)) << child_->out();
    EXPECT_TRUE(child_->out().ends_with(expected_)) << child_->out();
    EXPECT_EQ(slurp(history_path()) + "\n", expected_);
  }

  // The server reports a failed connection before it accepts the next one,
  // so after a good stream the report is there.
  void expect_failure_report(const std::string& part) {
    EXPECT_NE(child_->err().find("failed: " + part), std::string::npos) << child_->err();
  }

  output::testing::TempDir dir_;
  std::uint16_t port_ = 0;
  std::optional<ChildProcess> child_;
  std::string expected_;
};

TEST_F(HostilePeer, BytesThatAreNotHttpGet400) {
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  noise[0] = '\x16';  // like a TLS hello: no request line at all
  EXPECT_TRUE(send_and_read_reply(port_, noise).starts_with("HTTP/1.0 400 Bad Request\r\n"));
  EXPECT_TRUE(
      send_and_read_reply(port_, three_tracks()).starts_with("HTTP/1.0 400 Bad Request\r\n"));
  good_stream();
}

TEST_F(HostilePeer, HeadThatNeverEndsIsRefusedAtTheLimit) {
  // One line without end, or header lines without end.
  for (const auto& [piece, refusal] : std::vector<std::pair<std::string, std::string>>{
           {std::string(64, 'p'), "request head longer than 8192 bytes\n"},
           {"X-Padding: " + std::string(50, 'p') + "\r\n",
            "request head has more than 100 header lines\n"},
       }) {
    const int fd = connect_when_listening(port_);
    ASSERT_GE(fd, 0);
    send_all(fd, "SOURCE /live HTTP/1.0\r\nX-Long: ");
    // Keeps sending (at most 1 MiB) until the server answers.
    for (std::size_t sent = 0; sent < (1u << 20); sent += piece.size()) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) > 0) break;
      if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0) break;
    }
    const std::string reply = receive_all(fd);
    ::close(fd);
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 400 Bad Request\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with(refusal)) << reply;
  }
  good_stream();
}

TEST_F(HostilePeer, SourceFollowedByGarbageFailsThatConnectionOnly) {
  std::string garbage(64 * 1024, 'g');
  const std::string reply = send_and_read_reply(port_, SOURCE_HEAD + garbage);
  EXPECT_TRUE(reply.starts_with("HTTP/1.0 200 OK\r\n")) << reply;
  good_stream();
  expect_failure_report("Not a valid ogg file!");
}

TEST_F(HostilePeer, RealClientSentOneByteAtATime) {
  const int fd = connect_when_listening(port_);
  ASSERT_GE(fd, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::string bytes = intake::testing::source_head() + three_tracks();
  for (char byte : bytes) send_all(fd, std::string(1, byte));
  ::shutdown(fd, SHUT_WR);
  drain_until_closed(fd);
  ::close(fd);
  expected_ += THREE_TRACK_LINES;
  good_stream();
}

// The most that the system lets a TCP receive buffer grow to (the third figure
// of tcp_rmem): what a sender can have handed over beyond what the reader took.
std::size_t largest_receive_buffer() {
  std::ifstream in("/proc/sys/net/ipv4/tcp_rmem");
  std::size_t least = 0, initial = 0, most = 0;
  in >> least >> initial >> most;
  return most;
}

TEST_F(HostilePeer, EndlessPacketFailsAtTheLimitWithinBoundedMemory) {
  const int fd = connect_when_listening(port_);
  ASSERT_GE(fd, 0);
  // Beyond what the server reads, the bytes that went out can only be in the two
  // socket buffers: the server's receive buffer, which the system may grow up
  // to its limit, and this sender's, kept small here. A little more for the
  // server's read-ahead.
  const int send_buffer = 256 << 10;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  int granted = 0;
  socklen_t size = sizeof granted;
  ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &size);
  const std::size_t in_buffers =
      largest_receive_buffer() + static_cast<std::size_t>(granted) + (1u << 20);

  // Pages of 255 lacing values of 255: one packet that never ends, at least 64
  // MiB in all and 8 MiB more than the server can have been handed.
  intake::testing::OggBuilder page;
  page.page(std::vector<int>(255, 255));
  const std::size_t pages =
      std::max<std::size_t>(64u << 20, intake::MAX_PACKET_SIZE + in_buffers + (8u << 20)) /
      page.bytes.size();
  ::pid_t pid = child_->pid();
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // resets the peak
  const std::size_t before = status_bytes(pid, "VmHWM");

  send_all(fd, SOURCE_HEAD);
  std::size_t sent_pages = 0;
  for (; sent_pages < pages; ++sent_pages) {
    const ssize_t n = ::send(fd, page.bytes.data(), page.bytes.size(), MSG_NOSIGNAL);
    if (n != static_cast<ssize_t>(page.bytes.size())) break;  // the server has given up
  }
  ::close(fd);
  good_stream();
  expect_failure_report("Ogg packet larger than 16 MiB");
  // The server stopped reading near the packet limit, not at the end.
  EXPECT_LT(sent_pages * page.bytes.size(), intake::MAX_PACKET_SIZE + in_buffers)
      << sent_pages << " of " << pages << " pages went out";
  const std::size_t peak = status_bytes(pid, "VmHWM");
#if defined(__SANITIZE_ADDRESS__)
  // Shadow memory and the allocator's quarantine add to what is resident:
  // only the growth is bounded.
  EXPECT_LT(peak - before, 64u << 20) << "peak " << peak << ", before " << before;
#else
  (void)before;
  EXPECT_LT(peak, 64u << 20);
#endif
}

TEST_F(HostilePeer, ResetInTheMiddleOfAPage) {
  const int fd = connect_when_listening(port_);
  ASSERT_GE(fd, 0);
  send_all(fd, SOURCE_HEAD + three_tracks().substr(0, AFTER_FIRST_HEADER));
  expected_ += "Artist One - Title & One\n";
  ASSERT_TRUE(child_->wait_for_output(expected_)) << child_->out();
  reset(fd);
  good_stream();
  expect_failure_report("");
}

// A connection attempt that does not wait: the socket, or -1.
int start_connecting(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);  // in progress
  return fd;
}

// One in five ends with a reset (which the server reports on its error
// output; the test reads that only at the end, so it must fit a pipe), the
// others in order.
void close_all(const std::vector<int>& fds) {
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (i % 5)
      ::close(fds[i]);
    else
      reset(fds[i]);
  }
}

TEST_F(HostilePeer, ThousandConnectionsOpenedAndClosedAtOnceLeakNoDescriptor) {
  const std::size_t descriptors = open_descriptors(child_->pid());
  // All at once: the short listen queue takes a few, the system refuses the rest.
  std::vector<int> burst;
  for (int i = 0; i < 1000; ++i) burst.push_back(start_connecting(port_));
  close_all(burst);
  // Then 1,000 that all get through, a queue's worth at a time: four end
  // before they send anything, the fifth asks for a page and reads the
  // refusal, which the server sends only after it has served the four.
  std::size_t refused = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<int> group;
    for (int i = 0; i < 5; ++i) group.push_back(start_connecting(port_));
    for (int fd : group) {
      pollfd connected{fd, POLLOUT, 0};
      ::poll(&connected, 1, 5000);  // bounded
    }
    const int asking = group.back();
    group.pop_back();
    close_all(group);
    ::fcntl(asking, F_SETFL, 0);  // blocking again
    send_all(asking, "GET / HTTP/1.0\r\n\r\n");
    refused += receive_all(asking).starts_with("HTTP/1.0 501 Not Implemented\r\n");
    ::close(asking);
  }
  EXPECT_EQ(refused, 200u);
  good_stream();  // served after every connection that got through, as they are queued
  EXPECT_EQ(open_descriptors(child_->pid()), descriptors);
}

TEST_F(HostilePeer, SecondClientDuringAStreamWaitsItsTurn) {
  const std::string tracks = three_tracks();
  const int first = connect_when_listening(port_);
  ASSERT_GE(first, 0);
  send_all(first, SOURCE_HEAD + tracks.substr(0, SECOND_TRACK));
  ASSERT_TRUE(child_->wait_for_output(expected_ + "Artist One - Title & One\n")) << child_->out();

  const int second = connect_to(port_);
  ASSERT_GE(second, 0);
  send_all(second, SOURCE_HEAD + tracks);
  ::shutdown(second, SHUT_WR);

  send_all(first, tracks.substr(SECOND_TRACK));
  ::shutdown(first, SHUT_WR);
  drain_until_closed(first);
  ::close(first);
  drain_until_closed(second);
  ::close(second);
  expected_ += THREE_TRACK_LINES + THREE_TRACK_LINES;
  good_stream();
}

// CPU time (user and system) that the process has used so far.
std::chrono::duration<double> cpu_time(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;  // up to utime, the 14th
  double user = 0, system = 0;
  fields >> user >> system;
  return std::chrono::duration<double>((user + system) /
                                       static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// A stream of one comment header, over as many pages as it takes.
std::string comment_stream(const std::vector<std::string>& comments) {
  intake::testing::OggBuilder stream;
  stream.long_packet(intake::testing::comment_packet(comments));
  return stream.bytes;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr double SLOWER = 4;  // the sanitizers' cost
#else
constexpr double SLOWER = 1;
#endif

TEST_F(HostilePeer, ManyDistinctFieldNamesTakeLinearTime) {
  std::vector<std::string> comments = {"ARTIST=Many", "TITLE=Names"};
  for (int i = 0; i < 160'000; ++i) comments.push_back("name" + std::to_string(i) + "=v");
  const auto before = cpu_time(child_->pid());
  stream(port_, comment_stream(comments));
  expected_ += "Many - Names\n";
  ASSERT_TRUE(child_->wait_for_output(expected_)) << child_->out();
  EXPECT_LT((cpu_time(child_->pid()) - before).count(), 1.0 * SLOWER);  // was 25 s
  good_stream();
}

TEST_F(HostilePeer, HeadsThatStreamingServersAcceptAreServed) {
  for (const std::string& head : std::vector<std::string>{
           "SOURCE /k\xC3\xA4se HTTP/1.0\r\n\r\n",                 // raw UTF-8 in the target
           "SOURCE /live HTTP/1.0\r\nice-name Live\r\n\r\n",       // no colon
           "SOURCE /live HTTP/1.0\r\nice-name: \x01\x1b\r\n\r\n",  // control bytes in a value
       }) {
    const int fd = connect_when_listening(port_);
    ASSERT_GE(fd, 0);
    send_all(fd, head + three_tracks());
    ::shutdown(fd, SHUT_WR);
    EXPECT_TRUE(receive_all(fd).starts_with("HTTP/1.0 200 OK\r\n"));
    ::close(fd);
    expected_ += THREE_TRACK_LINES;
  }
  good_stream();
}

TEST_F(HostilePeer, ResetBeforeTheReplyIsReportedWithThePeersAddress) {
  // The first connection keeps the server busy, so the second one is reset
  // while it waits to be accepted.
  const int busy = connect_when_listening(port_);
  ASSERT_GE(busy, 0);
  send_all(busy, SOURCE_HEAD);
  const int second = connect_to(port_);
  ASSERT_GE(second, 0);
  send_all(second, "SOURCE /live HTTP/1.0\r\n");
  const std::uint16_t second_port = local_port(second);
  reset(second);
  ::shutdown(busy, SHUT_WR);
  drain_until_closed(busy);
  ::close(busy);
  good_stream();
  expect_failure_report("");
  EXPECT_NE(
      child_->err().find("Connection from 127.0.0.1:" + std::to_string(second_port) + " failed: "),
      std::string::npos)
      << child_->err();
}

TEST_F(HostilePeer, ControlCharactersInValuesMakeNoExtraConsoleLine) {
  stream(port_, comment_stream({"ARTIST=A\x1b[2J", "TITLE=one\r\nFake - line"}));
  const std::string console =
      "A\xE2\x90\x9B[2J - one\xE2\x90\x8D\xE2\x90\x8A"
      "Fake - line\n";
  ASSERT_TRUE(child_->wait_for_output(expected_ + console)) << child_->out();
  EXPECT_TRUE(child_->out().ends_with(expected_ + console)) << child_->out();
  // The history file keeps the values as they came.
  EXPECT_EQ(slurp(history_path()), expected_ + "A\x1b[2J - one\r\nFake - line");
}

TEST_F(HostilePeer, TitleTooLargeToRenderIsNotKept) {
  // Escaped, 12 MiB of apostrophes are 72 MiB: more than a render may take.
  stream(port_, comment_stream({"ARTIST=A", "TITLE=" + std::string(12u << 20, '\'')}));
  good_stream();  // the history file holds the good tracks alone
  EXPECT_NE(child_->err().find("MemoryError"), std::string::npos) << child_->err();
}

TEST_F(HostilePeer, HeaderOfTinyCommentsStaysWithinItsBudget) {
  // 16 MiB of empty "=" comments: 3.3 million fields, were they all kept.
  const std::vector<std::string> comments((16u << 20) / 5 - 8, "=");
  const std::string bytes = comment_stream(comments);
  const ::pid_t pid = child_->pid();
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // resets the peak
  const std::size_t before = status_bytes(pid, "VmHWM");
  stream(port_, bytes);
  good_stream();
  expect_failure_report("Vorbis comment header too large: its fields would take more than 32 MiB");
  const std::size_t peak = status_bytes(pid, "VmHWM");
  // The packet, the list's budget and room for the rest of the program.
  const std::size_t budget = intake::MAX_PACKET_SIZE + intake::MAX_METADATA_COST + (8u << 20);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(peak - before, 2 * budget) << "peak " << peak << ", before " << before;
#else
  (void)before;
  EXPECT_LT(peak, budget);
#endif
}

TEST_F(HostilePeer, CtrlCDuringABigHeaderIsAnsweredAtOnce) {
  std::vector<std::string> comments = {"ARTIST=A", "TITLE=T"};
  for (int i = 0; i < 400'000; ++i) comments.push_back("n" + std::to_string(i) + "=");
  const std::string bytes = comment_stream(comments);
  const int fd = connect_when_listening(port_);
  ASSERT_GE(fd, 0);
  send_all(fd, SOURCE_HEAD + bytes);
  child_->interrupt();
  EXPECT_TRUE(child_->ends_within(CTRL_C_PATIENCE));
  EXPECT_EQ(child_->wait_exit(), 0);
  ::close(fd);
  child_.reset();
}

}  // namespace
}  // namespace spinwatch
