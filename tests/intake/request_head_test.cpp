/*
 * Checks the incremental reader of request heads: which heads it accepts, which it refuses and
 * with what message, and how many bytes it takes, whatever pieces the input arrives in. Tables of
 * cases go through for_each_split, which makes a fresh reader for each way of cutting the input
 * and hands the Outcome to a check. The byte count matters as much as the fields, because what
 * follows the head belongs to the body and must be left to the caller.
 */
#include "intake/request_head.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace spinwatch::intake {
namespace {

using State = RequestHeadReader::State;

struct Outcome {
  State state;
  std::size_t used;  // bytes taken as the head, over all feeds
  RequestHead head;
  std::string error;
};

// Feeds `input` in two pieces split at `split`, or whole when split is 0.
Outcome read_head(const std::string& input, std::size_t split) {
  // With split 0 the first feed gets an empty view, which must change nothing. The second feed
  // happens even if the first has already completed or failed the head; a finished reader has to
  // take 0 bytes then, or the sum comes out too high.
  RequestHeadReader reader;
  std::size_t used = reader.feed(std::string_view(input).substr(0, split));
  used += reader.feed(std::string_view(input).substr(split));
  return {reader.state(), used, reader.head(), reader.error()};
}

// Runs `check` on the outcome of every way of splitting `input` in two, and
// of feeding it one byte at a time.
template <typename Check>
void for_each_split(const std::string& input, Check check) {
  for (std::size_t split = 0; split < input.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    check(read_head(input, split));
  }
  RequestHeadReader reader;
  std::size_t used = 0;
  // The view points at the loop variable, which is overwritten by the next byte, so the reader has
  // to keep a copy of whatever unfinished line it needs.
  for (char c : input) used += reader.feed(std::string_view(&c, 1));
  SCOPED_TRACE("byte by byte");
  check(Outcome{reader.state(), used, reader.head(), reader.error()});
}

std::string shout_head() {
  std::ifstream file(SPINWATCH_FIXTURES_DIR "/shout-request-head.txt", std::ios::binary);
  // The fixture holds the head without its last line end and empty line, which are added here.
  return std::string(std::istreambuf_iterator<char>(file), {}) + "\r\n\r\n";
}

struct GoodCase {
  const char* name;
  std::string head;
  RequestHead expected;
};

TEST(RequestHeadReader, ReadsHeadsWithAnyLineEndsAndVersion) {
  // Header lines are accepted without being judged, and the request line keeps its exact bytes,
  // such as a lower-case method. The case with control bytes gives its length, 48, because a zero
  // byte inside it would otherwise end the string early.
  const GoodCase cases[] = {
      {"CR LF",
       "SOURCE /live HTTP/1.0\r\nHost: x\r\nice-name: a: b\r\n\r\n",
       {"SOURCE", "/live", "HTTP/1.0"}},
      {"bare LF",
       "SOURCE /live HTTP/1.0\nHost: x\nContent-Type: application/ogg\n\n",
       {"SOURCE", "/live", "HTTP/1.0"}},
      {"mixed", "SOURCE /a HTTP/1.1\nHost: x\r\nice-public:1\n\r\n", {"SOURCE", "/a", "HTTP/1.1"}},
      {"no headers", "GET / HTTP/1.0\r\n\r\n", {"GET", "/", "HTTP/1.0"}},
      {"ICE/1.0",
       "SOURCE /mount ICE/1.0\r\nice-password: x\r\n\r\n",
       {"SOURCE", "/mount", "ICE/1.0"}},
      {"unknown version", "SOURCE * FOO/12.34\n\n", {"SOURCE", "*", "FOO/12.34"}},
      {"empty line before the request line",
       "\r\nsource /x HTTP/1.0\r\n\r\n",
       {"source", "/x", "HTTP/1.0"}},
      {"empty value, tab and non-ASCII bytes in values",
       "SOURCE /x HTTP/1.0\r\nA:\r\nB: \t\xC3\xA4\r\n\r\n",
       {"SOURCE", "/x", "HTTP/1.0"}},
      {"real source client", shout_head(), {"SOURCE", "/live", "HTTP/1.0"}},
      // What streaming servers take although the grammar of HTTP does not.
      {"raw UTF-8 in the target",
       "SOURCE /k\xC3\xA4se HTTP/1.0\r\n\r\n",
       {"SOURCE", "/k\xC3\xA4se", "HTTP/1.0"}},
      {"header lines without a colon, folded, with control bytes",
       std::string("SOURCE / HTTP/1.0\r\nHost x\r\nA: b\r\n  c\r\nD: \x01\x1b\x00\r\n\r\n", 48),
       {"SOURCE", "/", "HTTP/1.0"}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Body bytes follow the head and must be left over, not taken.
    for_each_split(c.head + "OggS\x00\x02", [&](const Outcome& outcome) {
      // A failed ASSERT leaves just this lambda, so the remaining splits are still tried.
      ASSERT_EQ(outcome.state, State::complete) << outcome.error;
      // This holds for splits inside the body bytes too: the first feed takes the head and the
      // second takes nothing.
      EXPECT_EQ(outcome.used, c.head.size());
      EXPECT_EQ(outcome.head.method, c.expected.method);
      EXPECT_EQ(outcome.head.target, c.expected.target);
      EXPECT_EQ(outcome.head.version, c.expected.version);
    });
  }
}

TEST(RequestHeadReader, WaitsForTheEmptyLine) {
  // The last input lacks only the final LF. The reader takes each partial head whole, because it
  // cannot finish before the empty line is complete.
  for (const std::string partial : {"", "SOURCE /live HTTP/1.0", "SOURCE /live HTTP/1.0\r\n",
                                    "SOURCE /live HTTP/1.0\r\nHost: x\r\n\r"}) {
    RequestHeadReader reader;
    EXPECT_EQ(reader.feed(partial), partial.size());
    EXPECT_EQ(reader.state(), State::reading) << partial;
  }
}

std::string with_header_lines(std::size_t count) {
  std::string head = "SOURCE / HTTP/1.0\r\n";
  // The request line and the closing empty line do not count as header lines, so `count` is
  // compared with the limit as it stands.
  for (std::size_t i = 0; i < count; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
  return head + "\r\n";
}

// A head of exactly `size` bytes, padded in one header value.
std::string head_of_size(std::size_t size) {
  const std::string start = "SOURCE / HTTP/1.0\r\nX: ";
  // The start is 22 bytes and the closing line ends are 4, so a size of 8192 gets 8166 letters of
  // padding. The size must be at least 26, or the unsigned subtraction wraps.
  return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
}

// Both limits are inclusive: exactly the maximum passes, and one more is refused in the bad cases
// below.
TEST(RequestHeadReader, AcceptsHeadsUpToTheLimits) {
  for (const std::string& head : {with_header_lines(RequestHeadReader::MAX_HEADER_LINES),
                                  head_of_size(RequestHeadReader::MAX_HEAD_SIZE)}) {
    // Cutting in the middle shows that the counts of bytes and lines carry over from one feed to
    // the next.
    const Outcome outcome = read_head(head + "body", head.size() / 2);
    EXPECT_EQ(outcome.state, State::complete) << outcome.error;
    EXPECT_EQ(outcome.used, head.size());
  }
}

struct BadCase {
  const char* name;
  std::string input;
  std::size_t stop;  // bytes taken before the refusal, the offending one included
  const char* error;
};

TEST(RequestHeadReader, RefusesBadHeadsWithoutBufferingMore) {
  const std::string long_head = head_of_size(RequestHeadReader::MAX_HEAD_SIZE + 1);
  const std::string many_lines = with_header_lines(RequestHeadReader::MAX_HEADER_LINES + 1);
  // Takes off the closing empty line's 2 bytes, which leaves the end of the first header line over
  // the limit. The refusal comes there, without waiting for the end of the head.
  const std::size_t line_101_end = many_lines.size() - 2;
  // A bad request line is refused when its LF arrives: SOURCE HTTP/1.0 is 15 bytes, so the stop is
  // 17. Two spaces in a row make an empty target, and anything after the second space counts as
  // the version, a further field included. An over-long head stops at byte 8193, the first one
  // past the limit, whether or not a line has ended.
  const BadCase cases[] = {
      {"missing target", "SOURCE HTTP/1.0\r\n\r\n", 17,
       "request line is not METHOD TARGET VERSION"},
      {"empty target", "SOURCE  HTTP/1.0\r\n\r\n", 18, "request line has no valid target"},
      {"no version", "SOURCE /live\r\nHost: x\r\n\r\n", 14,
       "request line is not METHOD TARGET VERSION"},
      {"version without a number", "SOURCE /live HTTP\r\n\r\n", 19,
       "request line has no valid protocol version"},
      {"extra field", "SOURCE /live HTTP/1.0 x\r\n\r\n", 25,
       "request line has no valid protocol version"},
      {"binary garbage", std::string("\x16\x03\x01\x02\x00\x01 \x00 \n", 10), 10,
       "request line has no valid method"},
      {"bare CR in the request line", "SOURCE /a\rb HTTP/1.0\r\n\r\n", 22,
       "request line has no valid target"},
      {"control byte in the target", "SOURCE /a\x01 HTTP/1.0\r\n\r\n", 21,
       "request line has no valid target"},
      {"over-long head", long_head + "body", RequestHeadReader::MAX_HEAD_SIZE + 1,
       "request head longer than 8192 bytes"},
      {"over-long line without end", std::string(20000, 'A'), RequestHeadReader::MAX_HEAD_SIZE + 1,
       "request head longer than 8192 bytes"},
      {"too many header lines", many_lines, line_101_end,
       "request head has more than 100 header lines"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    for_each_split(c.input, [&](const Outcome& outcome) {
      EXPECT_EQ(outcome.state, State::failed);
      EXPECT_EQ(outcome.error, c.error);
      // Bytes fed after the refusal are not taken, so the count is the same for a split behind the
      // offending byte.
      EXPECT_EQ(outcome.used, c.stop);
    });
  }
}

}  // namespace
}  // namespace spinwatch::intake
