/*
 * Drives the listening side against a scripted server: it connects to a stream URL, follows
 * redirects, reads ICY titles or Ogg comment headers, and after a failure pauses and tries again.
 * No network or real waiting is involved, since the tests pass in the functions that connect and
 * pause. Reports, requests, pauses and error text gather in one Server, and a run goes on until
 * the pause function throws Interrupted. The number of pauses allowed therefore sets how many
 * visits a test sees: `pauses` plus one.
 */
#include "intake/stream_follower.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "intake/fake_connection.h"
#include "platform/interrupt.h"
#include "support/ogg_builder.h"

namespace spinwatch::intake {
namespace {

using namespace std::chrono_literals;

// The first byte gives the length in units of 16, rounded up, and zeros fill the rest. The 22
// characters of StreamTitle='A - One'; give (22 + 15) / 16 = 2, so 10 zeros follow and the block
// takes 33 bytes. One length byte allows for 255 units at most.
std::string icy_block(const std::string& text) {
  const std::size_t length = (text.size() + 15) / 16;
  return std::string(1, static_cast<char>(length)) + text +
         std::string(length * 16 - text.size(), '\0');
}

// An MP3 reply with icy-metaint 4: four audio bytes before every block.
std::string icy_reply(const std::vector<std::string>& titles) {
  std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 4\r\n\r\n";
  for (const std::string& title : titles) {
    // The explicit size keeps the final zero byte. These 4 bytes have to match the icy-metaint
    // above, or the reader would take audio for a block.
    reply += std::string("\xFF\xFB\x90\x00", 4);
    // An empty title becomes a single zero length byte, a block that carries no text.
    reply += title.empty() ? std::string(1, '\0') : icy_block("StreamTitle='" + title + "';");
  }
  return reply + "\xFF\xFB";
}

// Plays the server: each connect takes the next scripted reply, or is
// refused when none is left; every request and pause is kept. The run ends
// with Interrupted at the pause after `pauses` of them.
struct Server {
  std::deque<std::string> replies;
  std::size_t pauses = 0;
  // Each Connection holds a reference to its element here. A deque keeps those references valid as
  // more elements are added at the end, where a vector could move them.
  std::deque<std::string> requests;  // "host:port " then the request head
  std::vector<std::chrono::milliseconds> waited;
  std::ostringstream errors;
  std::vector<MetadataList> reported;
  std::vector<std::uint64_t> visits;
  bool placed_by_stream = false;  // any report with a stream position
  CallbackList callbacks{[this](const MetadataList& metadata, const StreamPlace& place) {
    reported.push_back(metadata);
    visits.push_back(place.connection);
    placed_by_stream = placed_by_stream || place.position.has_value();
  }};

  class Connection : public testing::FakeConnection {
   public:
    // The reply is handed out with cuts at bytes 7 and 50, the first of which falls inside the
    // status line.
    Connection(std::string reply, std::string& request)
        : FakeConnection(std::move(reply), {7, 50}), request_(request) {}
    // The request is added to its "host:port " entry once the follower lets go of the connection;
    // until then the entry holds no request head.
    ~Connection() override { request_ += written(); }

   private:
    std::string& request_;
  };

  void run(const std::string& url) {
    StreamFollower follower(
        parse_stream_url(url), callbacks, errors,
        [this](const StreamUrl& to) -> std::unique_ptr<platform::Connection> {
          requests.push_back(to.host + ":" + std::to_string(to.port) + " ");
          if (replies.empty()) throw std::runtime_error("connection refused");
          std::string reply = std::move(replies.front());
          replies.pop_front();
          return std::make_unique<Connection>(std::move(reply), requests.back());
        },
        [this](std::chrono::milliseconds pause) {
          // With `pauses` at 0 the first pause ends the run, which leaves room for one visit. The
          // pause that throws is not kept in `waited`.
          if (waited.size() == pauses) throw platform::Interrupted();
          waited.push_back(pause);
        });
    EXPECT_THROW(follower.run(), platform::Interrupted);
  }
};

TEST(StreamFollower, ReportsEachTitleOnceAcrossDropsAndTellsEachOutageOnce) {
  Server server;
  // The first visit repeats a title and sends an empty block, neither of which may be reported.
  // The 404 belongs to the same outage, so it adds no message and no visit number; the third reply
  // is visit 2. That one opens with the title last reported, which is not told again, and the
  // quote in "It's" must not end the title.
  server.replies = {
      icy_reply({"A - One", "A - One", "", "B - Two"}),
      "HTTP/1.0 404 File Not Found\r\n\r\n",
      icy_reply({"B - Two", "It's - Three"}),
  };
  server.pauses = 5;
  server.run("http://radio:8000/live");

  const std::vector<MetadataList> expected = {
      {{"artist", "A"}, {"title", "One"}},
      {{"artist", "B"}, {"title", "Two"}},
      {{"artist", "It's"}, {"title", "Three"}},
  };
  EXPECT_EQ(server.reported, expected) << server.errors.str();
  EXPECT_EQ(server.visits, (std::vector<std::uint64_t>{1, 1, 2}));
  // A stream that was read makes the next pause short again.
  EXPECT_EQ(server.waited,
            (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 500ms, 1000ms, 2000ms}));
  EXPECT_EQ(server.errors.str(),
            "Lost the stream at http://radio:8000/live: the server ended the stream. Trying "
            "again until it is back (every 30 s at most; Ctrl-C ends).\n"
            "Lost the stream at http://radio:8000/live: the server ended the stream. Trying "
            "again until it is back (every 30 s at most; Ctrl-C ends).\n");
  ASSERT_GE(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0],
            "radio:8000 GET /live HTTP/1.0\r\nHost: radio:8000\r\nUser-Agent: spinwatch/1.0.0\r\n"
            "Accept: */*\r\nIcy-MetaData: 1\r\nConnection: close\r\n\r\n");
}

TEST(StreamFollower, PausesDoubleUpToThirtySecondsWhileTheServerIsAway) {
  Server server;
  server.pauses = 9;
  server.run("http://radio/live");
  // Doubling 16000 would give 32000, which is held to 30000 from then on.
  EXPECT_EQ(server.waited,
            (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 8000ms, 16000ms,
                                                    30000ms, 30000ms, 30000ms}));
  EXPECT_EQ(server.errors.str(),
            "Cannot read the stream at http://radio/live: connection refused. Trying again until "
            "it is back (every 30 s at most; Ctrl-C ends).\n");
}

TEST(StreamFollower, FollowsFiveRedirectsButNotASixth) {
  const std::string ok = icy_reply({"A - One"});
  const auto redirect = [](const std::string& to) {
    return "HTTP/1.0 302 Found\r\nLocation: " + to + "\r\n\r\n";
  };
  Server five;
  // Each location is resolved against the address before it: "two.mp3" replaces the last part of
  // /a/one.mp3, and "six?sid=1" stays on host x. With `pauses` at 0 a pause between hops would end
  // the run, so the six requests make up one visit.
  five.replies = {redirect("two.mp3"),    redirect("/b/three.mp3"), redirect("//other:9000/4"),
                  redirect("http://x/5"), redirect("six?sid=1"),    ok};
  five.run("http://radio/a/one.mp3");
  EXPECT_EQ(five.reported, (std::vector<MetadataList>{{{"artist", "A"}, {"title", "One"}}}));
  ASSERT_EQ(five.requests.size(), 6u);
  const char* const lines[] = {"radio:80 GET /a/one.mp3 ",
                               "radio:80 GET /a/two.mp3 ",
                               "radio:80 GET /b/three.mp3 ",
                               "other:9000 GET /4 ",
                               "x:80 GET /5 ",
                               "x:80 GET /six?sid=1 "};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(five.requests[i].starts_with(lines[i])) << i;

  Server six;
  // Six redirects, to /again0 up to /again5, come before a good reply. A reported title would mean
  // that the last of them had been followed.
  for (int i = 0; i < 6; ++i) six.replies.push_back(redirect("/again" + std::to_string(i)));
  six.replies.push_back(ok);
  six.run("http://radio/live");
  EXPECT_TRUE(six.reported.empty());
  EXPECT_EQ(six.errors.str(),
            "Cannot read the stream at http://radio/live: it redirected more than 5 times (the "
            "last time to /again5). Trying again until it is back (every 30 s at most; Ctrl-C "
            "ends).\n");
}

TEST(StreamFollower, SaysWhyAVisitFailed) {
  const struct {
    std::string reply;
    std::string reason;
  } cases[] = {
      {"HTTP/1.0 404 File Not Found\r\n\r\n", "the server answered 404 File Not Found"},
      {"HTTP/1.0 302 Found\r\nLocation: https://secure/live\r\n\r\n",
       "\"https://secure/live\" is an https:// address: spinwatch reads streams over plain "
       "http:// only (it carries no TLS); most servers serve the same mount over http:// too"},
      {"HTTP/1.0 301 Moved\r\n\r\n", "the server answered 301 without a Location"},
      {"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n\xFF\xFB\x90 audio",
       "it carries no titles that spinwatch can read: audio/mpeg without icy-metaint"},
      {"HTTP/1.0 200 OK\r\nicy-metaint: 0\r\n\r\n",
       "the server's icy-metaint \"0\" is not a positive whole number"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
       "the server sent the stream in the chunked transfer coding"},
      {"HTTP/1.0 200 OK\r\n", "the server closed the connection before its reply"},
      {"SSH-2.0-OpenSSH\r\n", "it did not answer as an HTTP server does (no status line)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Server server;
    server.replies = {c.reply};
    server.run("http://radio/live");
    // "Cannot read" rather than "Lost", since none of these visits got as far as reading the
    // stream.
    EXPECT_EQ(server.errors.str(), "Cannot read the stream at http://radio/live: " + c.reason +
                                       ". Trying again until it is back (every 30 s at most; "
                                       "Ctrl-C ends).\n");
  }
}

TEST(StreamFollower, ReadsTheCommentHeadersOfAnOggStreamOnceEach) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n";
  testing::OggBuilder first, second;
  testing::vorbis_link(first, 44100, 44100, {"ARTIST=A", "TITLE=One"}, 1);
  testing::vorbis_link(first, 44100, 44100, {"ARTIST=B", "TITLE=Two"}, 2);
  // Back after a drop, the server starts with the header of the track on air.
  testing::vorbis_link(second, 44100, 44100, {"ARTIST=B", "TITLE=Two"}, 3);
  testing::vorbis_link(second, 44100, 44100, {"ARTIST=C", "TITLE=Three"}, 4);
  Server server;
  server.replies = {head + first.bytes, head + second.bytes};
  // Two pauses let both replies be read; the third connect is refused, and the pause after it ends
  // the run.
  server.pauses = 2;
  server.run("http://radio/live.ogg");
  const std::vector<MetadataList> expected = {
      {{"artist", "A"}, {"title", "One"}},
      {{"artist", "B"}, {"title", "Two"}},
      {{"artist", "C"}, {"title", "Three"}},
  };
  EXPECT_EQ(server.reported, expected);
  EXPECT_EQ(server.visits, (std::vector<std::uint64_t>{1, 1, 2}));
  // A listener joins mid-stream: the stream's clock does not say when a track began.
  EXPECT_FALSE(server.placed_by_stream);
}

}  // namespace
}  // namespace spinwatch::intake
