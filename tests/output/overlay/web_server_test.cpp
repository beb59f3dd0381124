// The overlay's server in this process: real sockets on 127.0.0.1, tracks
// handed over with publish() as the writer's thread does.

#include "output/overlay/web_server.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"

namespace spinwatch::output::overlay {
namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// Polls until `check` holds, for at most half a minute.
template <typename Check>
bool eventually(Check check) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!check()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

WebServerOptions options(std::int64_t port = 0,
                         std::optional<std::string> output_file = std::nullopt,
                         std::string host = WEB_HOST, bool from_template = true) {
  WebServerOptions o;
  o.output_from_template = from_template;
  o.host = std::move(host);
  o.port = port;
  o.output_file = std::move(output_file);
  return o;
}

// The server, and the writer's side of it: the history (the only one, which
// the overlay shows) and the output file's text.
struct Server {
  WebServer web;
  TrackHistory history;
  UpdateMaker updates;
  std::shared_ptr<const std::string> text = std::make_shared<const std::string>();

  explicit Server(WebServerOptions options, std::optional<std::size_t> bound = std::nullopt)
      : web(std::move(options)), history(bound) {
    web.start();
  }
  std::uint16_t port() const { return web.port(); }

  // Hands a track over as the writer does, with the file's new text if any.
  void publish(const std::string& title, std::optional<std::string> output = std::nullopt) {
    history.add(TrackRecord({{"artist", "Artist"}, {"title", title}}));
    if (output) text = std::make_shared<const std::string>(std::move(*output));
    web.publish(updates.make(history, text));
  }
};

TEST(OverlayServer, ServesThePageTheDocumentAndTheOutputText) {
  Server server(options(0, "out/now.HTML"), 2);
  EXPECT_EQ(server.web.url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/");

  const std::string page = get(server.port(), "/?size=64&color=ff0");
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"))
      << page;
  EXPECT_NE(page.find("Content-Length: " + std::to_string(body_of(page).size()) + "\r\n"),
            std::string::npos);
  EXPECT_NE(body_of(page).find("new EventSource(\"events\")"), std::string::npos);

  EXPECT_EQ(body_of(get(server.port(), "/now-playing.json")), R"({"track":null,"tracks":[]})");
  EXPECT_EQ(get(server.port(), "/output"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
            "Connection: close\r\nContent-Length: 0\r\n\r\n");

  for (const char* title : {"One", "Two", "Three"})
    server.publish(title, "<p>" + std::string(title));
  const std::string expected =
      R"({"track":{"artist":"Artist","title":"Three"},)"
      R"("tracks":[{"artist":"Artist","title":"Two"},{"artist":"Artist","title":"Three"}]})";
  ASSERT_TRUE(
      eventually([&] { return body_of(get(server.port(), "/now-playing.json")) == expected; }));
  const std::string json = get(server.port(), "/now-playing.json");
  EXPECT_TRUE(
      json.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"));
  EXPECT_EQ(body_of(get(server.port(), "/output")), "<p>Three");

  const std::string head = get(server.port(), "/now-playing.json", "HEAD");
  EXPECT_TRUE(head.ends_with("Content-Length: " + std::to_string(expected.size()) + "\r\n\r\n"))
      << head;
}

TEST(OverlayServer, RefusesBadRequestsWithAClearReply) {
  Server server(options());
  struct Case {
    std::string request;
    std::string status_line;
    std::string body;
  };
  const Case cases[] = {
      {"GET /output HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 404 Not Found",
       "No output file: start spinwatch with --outfile FILE to serve that file's text here\n"},
      {"GET /../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 404 Not Found",
       "Not found: this server offers / (the overlay page), /now-playing.json, /events and "
       "/output\n"},
      {"POST /now-playing.json HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 405 Method Not Allowed",
       "Method not allowed: this server answers GET and HEAD only\n"},
      {"\x16\x03\x01\x02\xfc\x03\x03\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "Bad request: the first line must read like GET /now-playing.json HTTP/1.1\n"},
      // A TLS hello as it comes, with no empty line: refused at once, not
      // held until the head's deadline.
      {std::string("\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03", 11) + std::string(32, 'r'),
       "HTTP/1.1 400 Bad Request",
       "Bad request: the first line must read like GET /now-playing.json HTTP/1.1\n"},
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "Bad request: the head must hold one Host line\n"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nhost: evil.example\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Bad request: the head must hold one Host line\n"},
      {"GET /nowhere HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 403 Forbidden",
       "Forbidden: this overlay answers requests for localhost, 127.0.0.1, [::1] and the address "
       "it listens on only\n"},
      {"GET / HTTP/1.1\r\n" + std::string(9000, 'x') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large",
       "Request head too large: at most 8192 bytes are read\n"},
  };
  for (const Case& c : cases) {
    const auto sent = Clock::now();
    const std::string reply = http_exchange(server.port(), c.request);
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5)) << c.request.substr(0, 40);
    EXPECT_TRUE(reply.starts_with(c.status_line + "\r\n")) << reply;
    EXPECT_EQ(body_of(reply), c.body) << c.request.substr(0, 40);
  }
  EXPECT_NE(http_exchange(server.port(), cases[2].request).find("\r\nAllow: GET, HEAD\r\n"),
            std::string::npos);
}

TEST(OverlayServer, EventStreamSendsTheCurrentTrackAtOnceThenEachNewOne) {
  Server server(options());
  EventClient early(server.port());
  ASSERT_TRUE(early.wait_for("\r\n\r\nretry: 2000\n\n"));
  EXPECT_TRUE(
      early.received().starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"))
      << early.received();

  server.publish("One");
  const std::string one =
      "id: 1\ndata: {\"track\":{\"artist\":\"Artist\",\"title\":\"One\"},"
      "\"tracks\":[{\"artist\":\"Artist\",\"title\":\"One\"}]}\n\n";
  ASSERT_TRUE(early.wait_for(one)) << early.received();

  // A client that comes (back) later gets the current track first.
  EventClient late(server.port());
  ASSERT_TRUE(late.wait_for("retry: 2000\n\n" + one)) << late.received();

  server.publish("Two");
  EXPECT_TRUE(early.wait_for("id: 2\ndata: {\"track\":{\"artist\":\"Artist\",\"title\":\"Two\"}"));
  EXPECT_TRUE(late.wait_for("id: 2\ndata: {\"track\":{\"artist\":\"Artist\",\"title\":\"Two\"}"));
  EXPECT_EQ(late.received().find("id: 3"), std::string::npos);
}

// A browser that stops reading must cost a bounded amount and never hold up
// the tracks: it is dropped, and a reading client still ends with the newest
// track (each event holds the whole state, so one that lags skips the events
// that a newer one made old before they began to go out).
TEST(OverlayServer, SlowEventClientIsDroppedWhileTracksArriveAtFullSpeed) {
  Server server(options(), 1);
  EventClient slow(server.port());
  ASSERT_TRUE(slow.wait_for("retry: 2000\n\n"));
  EventClient reader(server.port());
  ASSERT_TRUE(reader.wait_for("retry: 2000\n\n"));
  // Open now: both clients' ends here, and the server's end of each.
  const std::size_t baseline = open_descriptors() - 1;

  // 60 MB of events, far more than the system buffers for a client: a newer
  // event replaces one that has not begun, so only a full socket holds up any.
  const std::string long_title(100'000, 'x');
  constexpr int TRACKS = 300;
  const auto begin = Clock::now();
  for (int i = 1; i <= TRACKS; ++i) {
    server.publish(std::to_string(i) + long_title);
    // The reader reads as a browser does: all the time (here: every few tracks).
    if (i % 10 == 0) reader.read_available();
  }
  // Handing over is a post: it never waits for a browser.
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(15));
  EXPECT_TRUE(reader.wait_for("id: " + std::to_string(TRACKS) +
                              "\ndata: {\"track\":{\"artist\":"
                              "\"Artist\",\"title\":\"" +
                              std::to_string(TRACKS)));

  // The slow one is dropped within the stated time, unread: what it did
  // receive ends, far short of the rest.
  EXPECT_TRUE(eventually([&] { return open_descriptors() <= baseline; }))
      << open_descriptors() << " descriptors open, " << baseline << " before";
  EXPECT_TRUE(slow.wait_for_end());
  EXPECT_EQ(slow.received().find("id: " + std::to_string(TRACKS) + "\n"), std::string::npos);
  EXPECT_TRUE(body_of(get(server.port(), "/now-playing.json"))
                  .starts_with("{\"track\":{\"artist\":\"Artist\",\"title\":\"" +
                               std::to_string(TRACKS) + "x"));
}

TEST(OverlayServer, TwoHundredConnectionsOpenedAndDroppedLeaveNothingBehind) {
  Server server(options());
  server.publish("One");
  ASSERT_TRUE(eventually(
      [&] { return get(server.port(), "/now-playing.json").find("One") != std::string::npos; }));
  const std::size_t baseline = open_descriptors();

  std::vector<int> clients;
  for (int i = 0; i < 200; ++i) {
    const int fd = connect_to(server.port());
    ASSERT_GE(fd, 0) << i;
    // Some stay silent, some stop halfway through a head, some open a stream.
    if (i % 3 == 1) send_all(fd, "GET /now-playing.json HTTP/1.1\r\nHo");
    if (i % 3 == 2) send_all(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    clients.push_back(fd);
  }
  for (int fd : clients) ::close(fd);

  EXPECT_TRUE(eventually([&] { return open_descriptors() <= baseline; }))
      << open_descriptors() << " descriptors open, " << baseline << " before";
  EXPECT_EQ(
      body_of(get(server.port(), "/now-playing.json")),
      R"({"track":{"artist":"Artist","title":"One"},"tracks":[{"artist":"Artist","title":"One"}]})");
}

TEST(OverlayServer, StopEndsEveryConnectionAtOnce) {
  auto server = std::make_unique<Server>(options());
  const std::uint16_t port = server->port();
  EventClient stream(port);
  ASSERT_TRUE(stream.wait_for("retry: 2000\n\n"));
  const int silent = connect_to(port);
  send_all(silent, "GET / HT");

  const auto begin = Clock::now();
  server.reset();
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
  EXPECT_TRUE(stream.wait_for_end());
  std::string rest;
  EXPECT_FALSE(read_some(silent, rest, 2000));
  ::close(silent);
  EXPECT_EQ(connect_to(port), -1);
}

TEST(OverlayServer, AddressesThatCannotBeOpenedAreNamed) {
  Server taken(options());
  const std::string port = std::to_string(taken.port());
  struct Case {
    WebServerOptions options;
    std::string message;
  };
  const Case cases[] = {
      {options(0, std::nullopt, "localhost"),
       "Cannot open the browser overlay on localhost:0: 'localhost' is not an IP address; give "
       "one such as 127.0.0.1 (this machine only) or 0.0.0.0 (every network)"},
      {options(65536),
       "Cannot open the browser overlay on 127.0.0.1:65536: ports run from 0 to 65535"},
      {options(taken.port()),
       "Cannot open the browser overlay on 127.0.0.1:" + port + ": Address already in use"},
  };
  for (const Case& c : cases) {
    try {
      WebServer web(c.options);
      ADD_FAILURE() << "opened " << c.message;
    } catch (const WebBindError& failure) {
      EXPECT_EQ(failure.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace spinwatch::output::overlay
