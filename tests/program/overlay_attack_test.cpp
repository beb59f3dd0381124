// The overlay as a hostile web page or a hostile client meets it: the real
// program with --web-port, plain sockets on 127.0.0.1 playing the attacker.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/http_client.h"
#include "support/ogg_builder.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using namespace testing_support;
using output::testing::TempDir;
using output::testing::write_file;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

ChildProcess spinwatch(Args args) {
  args.insert(args.begin(), SPINWATCH_EXE);
  return ChildProcess(args, ".");
}

// The program with its overlay on `web`, once both ports listen.
ChildProcess overlay(std::uint16_t source, std::uint16_t web, Args more = {}) {
  Args args = {"-q", "-p", std::to_string(source), "--web-port", std::to_string(web)};
  args.insert(args.end(), more.begin(), more.end());
  ChildProcess child = spinwatch(args);
  for (std::uint16_t port : {web, source}) {
    const int probe = connect_when_listening(port);
    EXPECT_GE(probe, 0);
    if (probe >= 0) ::close(probe);
  }
  return child;
}

std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string header_of(const std::string& reply, const std::string& name) {
  const std::size_t at = reply.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > reply.find("\r\n\r\n")) return "(none)";
  const std::size_t start = at + name.size() + 4;
  return reply.substr(start, reply.find("\r\n", start) - start);
}

// A stream of one track with these comments.
std::string one_track(const std::vector<std::string>& comments) {
  intake::testing::OggBuilder builder;
  builder.long_packet(intake::testing::comment_packet(comments));
  return builder.bytes;
}

// A web page that rebinds its own name to 127.0.0.1 sends its own name as the
// Host; so does one that reaches the overlay through a name of its own.
// Only the overlay's own names get an answer.
TEST(OverlayAttack, AnswersOnlyRequestsThatNameTheOverlayItself) {
  const std::uint16_t source = free_port(), web = free_port();
  TempDir dir;
  ChildProcess child = overlay(source, web, {"-o", (dir.path() / "now.txt").string()});
  const std::string port = std::to_string(web);
  struct Case {
    std::string host_lines;
    const char* status;
  };
  const Case cases[] = {
      {"Host: 127.0.0.1\r\n", "200 OK"},
      {"Host: 127.0.0.1:" + port + "\r\n", "200 OK"},
      {"Host: localhost:" + port + "\r\n", "200 OK"},
      {"host:LocalHost\r\n", "200 OK"},
      {"Host: [::1]:" + port + "\r\n", "200 OK"},
      {"Host:   [::1]  \r\n", "200 OK"},
      {"Host: evil.example\r\n", "403 Forbidden"},
      {"Host: evil.example:" + port + "\r\n", "403 Forbidden"},
      {"Host: 127.0.0.1.evil.example\r\n", "403 Forbidden"},
      {"Host: localhost.evil.example\r\n", "403 Forbidden"},
      {"Host: 0x7f.1\r\n", "403 Forbidden"},
      {"Host: 2130706433\r\n", "403 Forbidden"},
      {"Host: 127.0.0.2\r\n", "403 Forbidden"},
      {"Host: [::ffff:127.0.0.1]\r\n", "403 Forbidden"},
      {"Host: 127.0.0.1:\r\n", "403 Forbidden"},
      {"Host: 127.0.0.1:80x\r\n", "403 Forbidden"},
      {"Host: \r\n", "403 Forbidden"},
      {"", "400 Bad Request"},
      {"Host: 127.0.0.1\r\nHost: evil.example\r\n", "400 Bad Request"},
      {"Host: 127.0.0.1\r\nHOST: 127.0.0.1\r\n", "400 Bad Request"},
  };
  for (const Case& c : cases) {
    const std::string reply =
        http_exchange(web, "GET /now-playing.json HTTP/1.1\r\n" + c.host_lines + "\r\n");
    EXPECT_EQ(status_line(reply), std::string("HTTP/1.1 ") + c.status) << c.host_lines;
    if (!std::string_view(c.status).starts_with("200")) {
      EXPECT_EQ(body_of(reply).find("track"), std::string::npos) << c.host_lines;
    }
  }
  // Every path refuses alike; the event stream never begins.
  for (const char* path : {"/", "/output", "/events", "/nowhere"}) {
    const std::string reply = http_exchange(
        web, std::string("GET ") + path + " HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n");
    EXPECT_EQ(status_line(reply), "HTTP/1.1 403 Forbidden") << path;
  }
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

// A title is whatever a source sends. What the format makes of it is served
// as plain text, whatever the file is called; a template's text keeps its
// file's type, except a script's, which any page could load and run.
TEST(OverlayAttack, NoTitleBecomesScriptInTheOverlaysOrigin) {
  const std::string title = "<img src=x onerror=alert(document.domain)>";
  TempDir dir;
  write_file((dir.path() / "t.tpl").string(), "{{ tracks[-1]['title'] }}\n");
  struct Case {
    const char* file;
    bool from_template;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"now.html", false, "text/plain; charset=utf-8", title},
      {"now.svg", false, "text/plain; charset=utf-8", title},
      {"now.xhtml", false, "text/plain; charset=utf-8", title},
      {"now.js", false, "text/plain; charset=utf-8", title},
      {"now.html", true, "text/html; charset=utf-8",
       "&lt;img src=x onerror=alert(document.domain)&gt;\n"},
      {"now.svg", true, "image/svg+xml", "&lt;img src=x onerror=alert(document.domain)&gt;\n"},
      {"now.js", true, "text/plain; charset=utf-8",
       "&lt;img src=x onerror=alert(document.domain)&gt;\n"},
  };
  for (const Case& c : cases) {
    const std::uint16_t source = free_port(), web = free_port();
    Args args = {"-o", (dir.path() / c.file).string(), "-f", "{{title}}"};
    if (c.from_template) args.insert(args.end(), {"-t", (dir.path() / "t.tpl").string()});
    ChildProcess child = overlay(source, web, args);
    stream(source, one_track({"ARTIST=a", "TITLE=" + title}));
    const std::string reply = get(web, "/output");
    EXPECT_EQ(header_of(reply, "Content-Type"), c.type) << c.file << " " << c.from_template;
    EXPECT_EQ(header_of(reply, "X-Content-Type-Options"), "nosniff") << c.file;
    EXPECT_EQ(body_of(reply), c.body) << c.file << " " << c.from_template;
    child.interrupt();
    EXPECT_EQ(child.wait_exit(), 0) << child.err();
  }
}

// A connection whose receive buffer is small (set before it connects, so that
// the window it offers stays small): it fills at once when it never reads.
int connect_small(std::uint16_t port) { return testing_support::connect_to(port, 4096); }

// The program's open descriptors, as /proc lists them.
std::size_t descriptors_of(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++count;
  return count;
}

// Clients that ask and never read, on every path, are dropped within the
// stated time once they hold up what they are sent; a slow reader that keeps
// taking something gets its whole reply however long that takes.
TEST(OverlayAttack, ClientsThatTakeNothingAreDroppedOnEveryPath) {
  constexpr std::size_t MiB = 1 << 20;
  const std::uint16_t source = free_port(), web = free_port();
  TempDir dir;
  ChildProcess child = overlay(source, web, {"-o", (dir.path() / "now.txt").string()});
  // More than the system buffers for one connection: the reply and the event
  // each hold the title.
  stream(source, one_track({"ARTIST=a", "TITLE=" + std::string(8 * MiB, 'x')}));
  const std::size_t idle = descriptors_of(child.pid());

  std::vector<int> stuck;
  for (const char* path : {"/output", "/now-playing.json", "/events"}) {
    for (int i = 0; i < 4; ++i) {
      const int fd = connect_small(web);
      ASSERT_GE(fd, 0);
      send_all(fd, std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      stuck.push_back(fd);
    }
  }
  const auto asked = Clock::now();
  // Reads 2 MiB, then waits 3 s (less than the time a client may take
  // nothing), until the reply ends: 6 MiB and more take three such waits.
  std::string slow_reply;
  std::thread slow([&] {
    const int fd = connect_small(web);
    send_all(fd, "GET /output HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    for (std::size_t next = 2 * MiB;; next += 2 * MiB) {
      bool open = true;
      while (open && slow_reply.size() < next) open = read_some(fd, slow_reply, 10'000);
      if (!open) break;
      std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ::close(fd);
  });
  // Every one of them is taken in before the clock runs out.
  while (descriptors_of(child.pid()) < idle + stuck.size() &&
         Clock::now() < asked + std::chrono::seconds(4))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(descriptors_of(child.pid()), idle + stuck.size());
  while (descriptors_of(child.pid()) > idle + 1 && Clock::now() < asked + std::chrono::seconds(40))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto dropped = Clock::now() - asked;
  EXPECT_LT(dropped, std::chrono::seconds(20));
  slow.join();
  EXPECT_EQ(descriptors_of(child.pid()), idle);
  EXPECT_EQ(body_of(slow_reply), "a - " + std::string(8 * MiB, 'x')) << status_line(slow_reply);
  for (int fd : stuck) ::close(fd);
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

// Small events fit many times over into what a client's system buffers: 60
// clients of /events that never read are still dropped within seconds, while
// a browser that reads stays and gets the next track, and so does a slow one
// that takes a little every 3 s (less than the 5 s a client may take nothing).
TEST(OverlayAttack, EventClientsThatNeverReadAreDroppedWhileEventsStaySmall) {
  const std::uint16_t source = free_port(), web = free_port();
  ChildProcess child = overlay(source, web);
  stream(source, one_track({"ARTIST=a", "TITLE=first"}));
  const std::size_t idle = descriptors_of(child.pid());

  struct Reader {
    int fd = -1;
    std::string seen;  // the reading thread's until it is joined
    std::atomic<bool> got_second{false};
    std::thread thread;
  };
  std::atomic<bool> reading{true};
  // Reads `reads` times (each at most 16 KiB) whenever it looks, `pause` apart.
  auto start_reader = [&](Reader& r, int receive_buffer, int reads,
                          std::chrono::milliseconds pause) {
    r.fd = connect_to(web, receive_buffer);
    send_all(r.fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    r.thread = std::thread([&r, &reading, reads, pause] {
      bool open = true;
      while (reading && open) {
        for (int i = 0; i < reads && open; ++i) open = read_some(r.fd, r.seen, 0);
        if (r.seen.find("\"second\"") != std::string::npos) r.got_second = true;
        std::this_thread::sleep_for(pause);
      }
    });
  };
  Reader browser, slow;
  start_reader(browser, 0, 1, std::chrono::milliseconds(1));
  start_reader(slow, 16 * 1024, 4, std::chrono::milliseconds(3000));
  std::vector<int> stuck;
  for (int i = 0; i < 60; ++i) {
    // What a system buffers for a connection by default, set so that this
    // machine's own setting does not decide the test.
    const int fd = connect_to(web, 64 * 1024);
    ASSERT_GE(fd, 0);
    send_all(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    stuck.push_back(fd);
  }
  const auto asked = Clock::now();
  while (descriptors_of(child.pid()) < idle + 2 + stuck.size() &&
         Clock::now() < asked + std::chrono::seconds(4))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(descriptors_of(child.pid()), idle + 2 + stuck.size());
  while (descriptors_of(child.pid()) > idle + 2 && Clock::now() < asked + std::chrono::seconds(40))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // About 11 s here: 5 s to fill the buffers, 5 s of taking nothing.
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(30));
  EXPECT_EQ(descriptors_of(child.pid()), idle + 2);

  stream(source, one_track({"ARTIST=a", "TITLE=second"}));
  const auto streamed = Clock::now();
  while (!(browser.got_second && slow.got_second) &&
         Clock::now() < streamed + std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  reading = false;
  for (Reader* r : {&browser, &slow}) {
    r->thread.join();
    EXPECT_NE(r->seen.find("\"first\""), std::string::npos);
    EXPECT_NE(r->seen.find("\"second\""), std::string::npos) << r->seen.size() << " bytes read";
    ::close(r->fd);
  }
  for (int fd : stuck) ::close(fd);
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

// The overlay on the source port, or on the Shoutcast-style port after it, is
// a usage error: nothing is printed first that the failure then takes back.
TEST(OverlayAttack, OverlayOnASourcePortIsAUsageError) {
  const std::string port = std::to_string(free_port());
  const std::string next = std::to_string(std::stoi(port) + 1);
  for (const Args& args : {Args{"-p", port, "--web-port", port},
                           Args{"-p", port, "--any-source", "--web-port", next}}) {
    ChildProcess child = spinwatch(args);
    EXPECT_EQ(child.wait_exit(), 2) << args.back();
    EXPECT_EQ(child.out(), "");
    EXPECT_NE(child.err().find("spinwatch: error: --web-port "), std::string::npos) << child.err();
  }
}

// Browsers try https:// first at times: a TLS hello gets a plain 400 at once,
// not a wait for a request head that never comes.
TEST(OverlayAttack, TlsHelloIsAnsweredAtOnce) {
  const std::uint16_t source = free_port(), web = free_port();
  ChildProcess child = overlay(source, web);
  const auto sent = Clock::now();
  const std::string reply =
      http_exchange(web, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) +
                             std::string(64, '\x5a'));
  EXPECT_EQ(status_line(reply), "HTTP/1.1 400 Bad Request");
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5));
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
}  // namespace spinwatch
