/*
 * Runs literal request bytes through head_end, which finds where a request's head stops, and
 * parse_request, which turns a head into a resource or throws BadRequest. No socket is involved,
 * so each table row stands alone.
 */
#include "output/overlay/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace spinwatch::output::overlay {
namespace {

// The result is the index just past the empty line: 16 + 9 + 2 = 27 in the first row, and bytes
// after it are not counted. npos means the head is still incomplete, even when only the last line
// feed is lacking.
TEST(OverlayRequest, HeadEndsAtTheFirstEmptyLineWithEitherLineEnd) {
  struct Case {
    std::string bytes;
    std::size_t end;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 27},
      {"GET / HTTP/1.1\nHost: x\n\n", 24},
      {"GET / HTTP/1.1\r\n\r\nleft over", 18},
      {"GET / HTTP/1.1\r\nHost: x\r\n", std::string::npos},
      {"GET / HTTP/1.1\r\n\r", std::string::npos},
      {"", std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(head_end(c.bytes), c.end) << c.bytes;
}

// Paths must match exactly once the query is cut off: dots are not resolved and a trailing slash
// makes another path. An unknown path is an ordinary result, not_found, and does not throw.
TEST(OverlayRequest, PathPicksTheResourceAndTheQueryIsIgnored) {
  struct Case {
    std::string line;
    Resource resource;
    bool head_only;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1", Resource::page, false},
      {"GET /?size=64&color=ff0&align=center&recent=3 HTTP/1.1", Resource::page, false},
      {"GET /index.html HTTP/1.0", Resource::page, false},
      {"HEAD /now-playing.json HTTP/1.1", Resource::now_playing, true},
      {"GET /events?x=%2F..%2Fetc HTTP/1.1", Resource::events, false},
      {"GET /output HTTP/1.1", Resource::output, false},
      {"GET /../output HTTP/1.1", Resource::not_found, false},
      {"GET /output/ HTTP/1.1", Resource::not_found, false},
      {"GET /now-playing.json/x HTTP/1.1", Resource::not_found, false},
      {"GET /favicon.ico HTTP/1.1", Resource::not_found, false},
  };
  for (const Case& c : cases) {
    // The rows hold only the request line; a header and the empty line are added to make a
    // complete head.
    const Request request = parse_request(c.line + "\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(request.resource, c.resource) << c.line;
    EXPECT_EQ(request.head_only, c.head_only) << c.line;
  }
}

// The shape of the line decides first. Lower-case get is malformed and gets 400, while POST is
// well formed but not offered and gets 405. Likewise FTP/1.1 is 400, but HTTP/2 is a version
// refused with 505.
TEST(OverlayRequest, RefusedRequestsCarryTheirStatusAndAClearMessage) {
  const std::string bad_line =
      "Bad request: the first line must read like GET /now-playing.json HTTP/1.1";
  struct Case {
    std::string head;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"\r\n\r\n", 400, bad_line},
      {"GET\r\n\r\n", 400, bad_line},
      {"GET /\r\n\r\n", 400, bad_line},
      {"GET  HTTP/1.1\r\n\r\n", 400, bad_line},
      {"get / HTTP/1.1\r\n\r\n", 400, bad_line},
      {"GET http://host/ HTTP/1.1\r\n\r\n", 400, bad_line},
      {"GET * HTTP/1.1\r\n\r\n", 400, bad_line},
      {"GET /a b HTTP/1.1\r\n\r\n", 400, bad_line},
      {"GET /\x01 HTTP/1.1\r\n\r\n", 400, bad_line},
      {"GET /\xc3\xa4 HTTP/1.1\r\n\r\n", 400, bad_line},
      {"GET / FTP/1.1\r\n\r\n", 400, bad_line},
      {"GET / HTTP/2\r\n\r\n", 505, "HTTP version not supported: use HTTP/1.1"},
      {"POST /now-playing.json HTTP/1.1\r\n\r\n", 405,
       "Method not allowed: this server answers GET and HEAD only"},
      {"SOURCE /live HTTP/1.0\r\n\r\n", 405,
       "Method not allowed: this server answers GET and HEAD only"},
  };
  for (const Case& c : cases) {
    try {
      parse_request(c.head);
      // Reached only if nothing was thrown; without it an accepted bad request would pass
      // unnoticed.
      ADD_FAILURE() << "accepted: " << c.head;
    } catch (const BadRequest& refused) {
      EXPECT_EQ(refused.status(), c.status) << c.head;
      EXPECT_EQ(refused.what(), c.message) << c.head;
    }
  }
}

}  // namespace
}  // namespace spinwatch::output::overlay
