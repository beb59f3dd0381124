/*
 * Checks the incremental parser for the head of an HTTP or ICY reply, which takes bytes through
 * feed() and returns how many it used. A real server's head is fed with a cut at each offset,
 * while tables of short heads cover the forms of status line, the refusals and the limits. A
 * reader ends in State::complete, where status, reason and fields can be read, or in
 * State::failed, where error() says why.
 */
#include "intake/reply_head.h"

#include <gtest/gtest.h>

#include <string>

#include "support/source_fixtures.h"

namespace spinwatch::intake {
namespace {

using State = ReplyHeadReader::State;

// Feeds `input` split at every offset and byte by byte; each reader goes to `check`
// with the count of bytes it took.
template <typename Check>
void for_each_split(const std::string& input, Check check) {
  for (std::size_t split = 0; split <= input.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    ReplyHeadReader reader;
    std::size_t used = reader.feed(std::string_view(input).substr(0, split));
    // Resumes at `used`, not at `split`: bytes that the first feed left over are offered again.
    // Once the head has ended these are body bytes, and the second feed must take none of them.
    used += reader.feed(std::string_view(input).substr(used));
    check(reader, used);
  }
  ReplyHeadReader reader;
  std::size_t used = 0;
  for (const char c : input) used += reader.feed(std::string_view(&c, 1));
  SCOPED_TRACE("byte by byte");
  check(reader, used);
}

TEST(ReplyHeadReader, ReadsARealServersReplyAndLeavesTheBody) {
  const std::string head = testing::read_fixture("icecast-listener-reply-head.txt");
  for_each_split(head + "\xFF\xFB audio", [&](const ReplyHeadReader& reader, std::size_t used) {
    ASSERT_EQ(reader.state(), State::complete);
    EXPECT_EQ(used, head.size());
    EXPECT_EQ(reader.status(), 200);
    EXPECT_EQ(reader.reason(), "OK");
    EXPECT_EQ(reader.field("icy-metaint"), "16000");
    EXPECT_EQ(reader.field("content-type"), "audio/mpeg");
    EXPECT_EQ(reader.field("location"), std::nullopt);
  });
}

TEST(ReplyHeadReader, ReadsStatusLinesOfEveryKindOfServer) {
  // A bare LF ends a line as well as CRLF does, a colon needs no blank after it, and a status line
  // without a reason gives an empty one.
  const struct {
    const char* head;
    int status;
    const char* reason;
  } cases[] = {
      {"ICY 200 OK\r\nicy-metaint:8192\r\n\r\n", 200, "OK"},
      {"HTTP/1.1 302 Found\nLocation: /b\n\n", 302, "Found"},
      {"HTTP/1.0 404\r\n\r\n", 404, ""},
      {"HTTP/1.0 503 Service Unavailable: too many listeners\r\n\r\n", 503,
       "Service Unavailable: too many listeners"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    ReplyHeadReader reader;
    reader.feed(c.head);
    ASSERT_EQ(reader.state(), State::complete) << reader.error();
    EXPECT_EQ(reader.status(), c.status);
    EXPECT_EQ(reader.reason(), c.reason);
  }
}

TEST(ReplyHeadReader, RefusesWhatIsNoReplyAndStopsAtItsLimits) {
  const std::string no_status = "it did not answer as an HTTP server does (no status line)";
  const struct {
    std::string head;
    std::string error;
  } cases[] = {
      {"\r\nHTTP/1.0 200 OK\r\n\r\n", no_status},
      {"SOURCE /live HTTP/1.0\r\n\r\n", no_status},
      {"HTTP/1.0 20 OK\r\n\r\n", no_status},
      {"HTTP/1.0 2000 OK\r\n\r\n", no_status},
      {"HTTP/x.0 200 OK\r\n\r\n", no_status},
      {"HTTP/1.0 200 OK\r\n" + std::string(9000, 'a') + "\r\n\r\n",
       "its reply head is longer than 8192 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head.substr(0, 40));
    ReplyHeadReader reader;
    const std::size_t used = reader.feed(c.head);
    ASSERT_EQ(reader.state(), State::failed);
    EXPECT_EQ(reader.error(), c.error);
    // The head of over 9000 bytes has to be given up near the limit: at most one byte past
    // MAX_HEAD_SIZE may be taken.
    EXPECT_LE(used, ReplyHeadReader::MAX_HEAD_SIZE + 1);
  }
  std::string many = "HTTP/1.0 200 OK\r\n";
  // The 101 lines of 6 bytes come to 606, far below the 8192-byte limit, so it is the line count
  // that trips here.
  for (int i = 0; i < 101; ++i) many += "a: b\r\n";
  ReplyHeadReader reader;
  reader.feed(many + "\r\n");
  EXPECT_EQ(reader.state(), State::failed);
  EXPECT_EQ(reader.error(), "its reply head has more than 100 header lines");
}

}  // namespace
}  // namespace spinwatch::intake
