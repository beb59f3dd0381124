// --any-source over 127.0.0.1 with hand-made requests: what each kind of
// source client is answered, titles sent beside a running stream, the
// password, and the Shoutcast-style port.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/any_source_run.h"
#include "support/source_client.h"

namespace spinwatch {
namespace {

using namespace testing_support;

std::string title_get(const std::string& query) {
  return "GET /admin/metadata?" + query + " HTTP/1.0\r\nHost: x\r\n\r\n";
}

TEST(AnySource, AnswersWhatSourceClientsAskBeforeTheyStream) {
  struct Case {
    std::string request, status, holds;
  };
  const std::vector<Case> cases = {
      // libshout's probe; offering no TLS lets it go on in plain HTTP.
      {"OPTIONS * HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: TLS/1.0, HTTP/1.1\r\n\r\n",
       "HTTP/1.0 200 OK", "Allow: GET, POST, SOURCE, PUT, OPTIONS\r\n"},
      // libshout's empty challenge: not a stream, and it must ask for credentials.
      {"PUT /live HTTP/1.1\r\nContent-Type: application/ogg\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.0 401 Unauthorized", "WWW-Authenticate: Basic"},
      {"GET /status.xsl HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", ""},
      {"DELETE /live HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented", ""},
      {title_get("mode=updinfo&mount=/live"), "HTTP/1.0 400 Bad Request", "song="},
      {title_get("mode=other&song=A%20-%20B"), "HTTP/1.0 400 Bad Request", "updinfo"},
      {"POST /admin/metadata HTTP/1.0\r\n\r\nmode=updinfo&song=x", "HTTP/1.0 411 Length Required",
       ""},
      {"POST /admin/metadata HTTP/1.0\r\nContent-Length: 9000\r\n\r\n",
       "HTTP/1.0 413 Content Too Large", ""},
      {"GARBAGE\r\n\r\n", "HTTP/1.0 400 Bad Request", ""},
  };
  std::vector<std::string> replies;
  const AnySourceRun run = run_any_source(
      {},
      [&](std::uint16_t port) {
        for (const Case& c : cases) replies.push_back(ask(port, c.request));
      },
      0);
  ASSERT_TRUE(run.interrupted);
  ASSERT_EQ(replies.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(status_line(replies[i]), cases[i].status) << cases[i].request;
    EXPECT_NE(replies[i].find(cases[i].holds), std::string::npos) << replies[i];
    EXPECT_EQ(replies[i].find("Upgrade"), std::string::npos) << replies[i];
  }
  EXPECT_TRUE(run.lists.empty());
  EXPECT_EQ(run.err, "");
}

// Titles sent beside an Ogg stream reach the writer between its comment
// headers, in the order they were sent, while the stream stays open.
TEST(AnySource, TitleRequestsDuringAStreamKeepTheirPlace) {
  std::string put_reply, get_reply, post_reply, cgi_reply, second_source;
  const AnySourceRun run = run_any_source(
      {},
      [&](std::uint16_t port) {
        const std::string stream = three_tracks();
        const int source = connect_bounded(port);
        send_all(source,
                 "PUT /live HTTP/1.1\r\nContent-Type: application/ogg\r\n"
                 "Authorization: Basic c291cmNlOmhhY2ttZQ==\r\nExpect: 100-continue\r\n\r\n");
        put_reply = read_reply(source, "GMT\r\n\r\n");  // the 200's Date ends its head
        send_all(source, stream.substr(0, SECOND_TRACK));
        // Order counts from what has been read: the first header before any title.
        wait_until([] { return lists_arrived >= 1; });
        get_reply = ask(port, title_get("mode=updinfo&mount=/live&song=Side%20A%20-%20One+-+Two"));
        const std::string form = "mode=updinfo&artist=K%C3%BCnstler&title=Zwei&charset=UTF-8";
        post_reply = ask(port,
                         "POST /admin/metadata HTTP/1.1\r\nContent-Type: "
                         "application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(form.size()) + "\r\n\r\n" + form);
        cgi_reply = ask(port, "GET /admin.cgi?pass=x&mode=updinfo&song=Caf%E9 HTTP/1.0\r\n\r\n");
        second_source = ask(port, "SOURCE /other HTTP/1.0\r\n\r\n");
        send_all(source, stream.substr(SECOND_TRACK));
        ::shutdown(source, SHUT_WR);
        read_reply(source);
        ::close(source);
      },
      6);
  ASSERT_TRUE(run.interrupted);
  EXPECT_TRUE(put_reply.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n"))
      << put_reply;
  EXPECT_EQ(status_line(get_reply), "HTTP/1.0 200 OK");
  EXPECT_NE(get_reply.find("Content-Type: text/xml\r\n"), std::string::npos);
  EXPECT_NE(get_reply.find("<iceresponse><message>Metadata update successful</message>"
                           "<return>1</return></iceresponse>"),
            std::string::npos)
      << get_reply;
  EXPECT_EQ(status_line(post_reply), "HTTP/1.0 200 OK");
  EXPECT_EQ(status_line(cgi_reply), "HTTP/1.0 200 OK");
  EXPECT_EQ(status_line(second_source), "HTTP/1.0 403 Forbidden");
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = {
      "Artist One - Title & One",
      "Side A - One - Two",  // split at the first " - " only
      "K\xc3\xbcnstler - Zwei",
      " - Caf\xc3\xa9",  // no artist; Latin-1 without a charset
      "\xc3\x84rtist Zwei - T\xc3\xaftle <2>",
      "Artist 3 - Title 3",
  };
  std::string tracks;
  for (const std::string& line : lines) tracks += line + "\n";
  EXPECT_TRUE(run.out.ends_with(tracks)) << run.out;
  ASSERT_EQ(run.lists.size(), 6u);
  EXPECT_EQ(run.lists[3], (MetadataList{{"title", "Caf\xc3\xa9"}}));
}

// A title that comes without any stream has no stream clock of its own: it
// lies where it arrives, on the run's one time line, which starts at 0 with
// the first track.
TEST(AnySource, TitlesWithoutAStreamArePlacedByTheirArrival) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point first_sent, first_answered, second_sent, second_answered;
  ListenerOptions options;
  options.output_format = "{{ OffsetSeconds }} {{ Started }} {{ title }}";
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t port) {
        first_sent = Clock::now();
        ask(port, title_get("mode=updinfo&song=A%20-%20One"));
        first_answered = Clock::now();
        // Apart by more than any rounding, so the second cannot pass for 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        second_sent = Clock::now();
        ask(port, title_get("mode=updinfo&song=B%20-%20Two"));
        second_answered = Clock::now();
      },
      2);
  ASSERT_TRUE(run.interrupted);
  const std::regex line(R"((\d+\.\d{3}) \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d (One|Two))");
  std::vector<double> offsets;
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), line), end; it != end; ++it)
    offsets.push_back(std::stod((*it)[1]));
  ASSERT_EQ(offsets.size(), 2u) << run.out;
  EXPECT_EQ(offsets[0], 0.0);
  // Each arrived between its request's sending and its answer; the text keeps
  // whole milliseconds.
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  EXPECT_GE(offsets[1], seconds(second_sent - first_answered) - 0.001) << run.out;
  EXPECT_LE(offsets[1], seconds(second_answered - first_sent)) << run.out;
}

// Audio that is not Ogg is read and dropped at full speed; a title client that
// sends half a request holds up neither the stream nor another title request.
TEST(AnySource, OtherAudioIsDroppedAndNoTitleClientHoldsUpAnother) {
  std::string source_reply, title_reply;
  const AnySourceRun run = run_any_source(
      {},
      [&](std::uint16_t port) {
        const int stalled = connect_bounded(port);
        send_all(stalled, "GET /admin/metadata?mode=updinfo&song=never");
        const int source = connect_bounded(port);
        send_all(source, "SOURCE /live.mp3 HTTP/1.0\r\nContent-Type: audio/mpeg\r\n\r\n");
        source_reply = read_reply(source, "\r\n\r\n");
        const std::string audio(1 << 20, '\xff');
        for (int i = 0; i < 8; ++i) send_all(source, audio);
        title_reply = ask(port, title_get("mode=updinfo&song=Only%20-%20This"));
        for (int i = 0; i < 8; ++i) send_all(source, audio);
        ::shutdown(source, SHUT_WR);
        read_reply(source);
        ::close(source);
        ::close(stalled);
      },
      1);
  ASSERT_TRUE(run.interrupted);
  EXPECT_TRUE(source_reply.starts_with("HTTP/1.0 200 OK\r\n")) << source_reply;
  EXPECT_EQ(status_line(title_reply), "HTTP/1.0 200 OK");
  EXPECT_EQ(run.lists, (std::vector<MetadataList>{{{"artist", "Only"}, {"title", "This"}}}));
  EXPECT_EQ(run.err, "");
}

TEST(AnySource, APasswordGuardsSourcesAndTitles) {
  struct Case {
    std::string request, status;
  };
  // "source:pw" and "dj:pw", "source:nope" in Basic.
  const std::vector<Case> cases = {
      {title_get("mode=updinfo&song=none"), "HTTP/1.0 401 Unauthorized"},
      {title_get("mode=updinfo&song=wrong&pass=nope"), "HTTP/1.0 401 Unauthorized"},
      {"GET /admin/metadata?mode=updinfo&song=wrong HTTP/1.0\r\nAuthorization: Basic "
       "c291cmNlOm5vcGU=\r\n\r\n",
       "HTTP/1.0 401 Unauthorized"},
      {"SOURCE /live HTTP/1.0\r\n\r\n", "HTTP/1.0 401 Unauthorized"},
      {"SOURCE /live HTTP/1.0\r\nAuthorization: Basic c291cmNlOm5vcGU=\r\n\r\n",
       "HTTP/1.0 401 Unauthorized"},
      {title_get("mode=updinfo&song=By%20-%20Pass&pass=pw"), "HTTP/1.0 200 OK"},
      {"GET /admin/metadata?mode=updinfo&song=By%20-%20Basic HTTP/1.0\r\nAuthorization: Basic "
       "ZGo6cHc=\r\n\r\n",
       "HTTP/1.0 200 OK"},
  };
  std::vector<std::string> replies;
  ListenerOptions options;
  options.password = "pw";
  options.quiet = true;
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t port) {
        for (const Case& c : cases) replies.push_back(ask(port, c.request));
      },
      2);
  ASSERT_TRUE(run.interrupted);
  ASSERT_EQ(replies.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(status_line(replies[i]), cases[i].status) << cases[i].request;
  EXPECT_EQ(run.lists, (std::vector<MetadataList>{{{"artist", "By"}, {"title", "Pass"}},
                                                  {{"artist", "By"}, {"title", "Basic"}}}));
}

TEST(AnySource, ShoutcastStyleSourcesUseThePortAfterTheMainOne) {
  std::string refused, poked, greeting, title_reply, eager_greeting;
  ListenerOptions options;
  options.password = "pw";
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t port) {
        const auto side = static_cast<std::uint16_t>(port + 1);
        refused = ask(side, "nope\r\n");
        poked = ask(side, "!POKE\r\n");
        const int source = connect_bounded(side);
        send_all(source, "pw\n");  // LF alone, as some clients end lines
        greeting = read_reply(source, "\r\n\r\n");
        send_all(source, "icy-name:Test\r\nicy-genre:House\r\nicy-br:64\r\n\r\n");
        send_all(source, std::string(200'000, '\xff'));
        title_reply =
            ask(port, "GET /admin.cgi?pass=pw&mode=updinfo&song=Icy%20-%20One HTTP/1.0\r\n\r\n");
        send_all(source, std::string(200'000, '\xff'));
        ::shutdown(source, SHUT_WR);
        read_reply(source);
        ::close(source);
        // All in one piece: the greeting still comes before the stream is read.
        const int eager = connect_bounded(side);
        send_all(eager, "pw\r\nicy-name:Eager\r\n\r\n" + std::string(100'000, '\xff'));
        eager_greeting = read_reply(eager, "\r\n\r\n");
        ask(port, "GET /admin.cgi?pass=pw&mode=updinfo&song=Icy%20-%20Two HTTP/1.0\r\n\r\n");
        ::shutdown(eager, SHUT_WR);
        read_reply(eager);
        ::close(eager);
      },
      2);
  ASSERT_TRUE(run.interrupted);
  EXPECT_EQ(refused, "invalid password\r\n");
  EXPECT_EQ(poked, "");
  EXPECT_EQ(greeting, "OK2\r\nicy-caps:11\r\n\r\n");
  EXPECT_EQ(eager_greeting, greeting);
  EXPECT_EQ(status_line(title_reply), "HTTP/1.0 200 OK");
  EXPECT_EQ(run.lists, (std::vector<MetadataList>{{{"artist", "Icy"}, {"title", "One"}},
                                                  {{"artist", "Icy"}, {"title", "Two"}}}));
  EXPECT_NE(run.out.find("Shoutcast-style sources on port " + std::to_string(run.port + 1) + ".\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace spinwatch
