/*
 * Checks how the text of a stream URL becomes a host, a port and a request target, and how a
 * redirect's Location is resolved against the address that sent it. Both functions refuse bad
 * input with UrlError, whose text is compared where a table row gives one. The parsed parts are
 * also turned back into the value of a Host field, which has its own rules for ports and brackets.
 */
#include "intake/stream_url.h"

#include <gtest/gtest.h>

#include <string>

namespace spinwatch::intake {
namespace {

TEST(StreamUrl, SplitsHostPortAndTarget) {
  // A missing port becomes 80 and a missing path "/", also in front of a query; the fragment is
  // dropped. An IPv6 host is stored without its brackets, which host_field() puts back, and
  // host_field() leaves out port 80.
  const struct {
    const char* text;
    StreamUrl expected;
    const char* host_field;
  } cases[] = {
      {"http://radio.example.org/live", {"radio.example.org", 80, "/live"}, "radio.example.org"},
      {"HTTP://127.0.0.1:8000/live.mp3?x=1#part",
       {"127.0.0.1", 8000, "/live.mp3?x=1"},
       "127.0.0.1:8000"},
      {"http://host:8000", {"host", 8000, "/"}, "host:8000"},
      {"http://host?type=.mp3", {"host", 80, "/?type=.mp3"}, "host"},
      {"http://[::1]:8000/m", {"::1", 8000, "/m"}, "[::1]:8000"},
      {"http://[::1]/m", {"::1", 80, "/m"}, "[::1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const StreamUrl url = parse_stream_url(c.text);
    EXPECT_EQ(url, c.expected);
    EXPECT_EQ(url.host_field(), c.host_field);
  }
}

TEST(StreamUrl, RefusesWhatItCannotReadSayingWhy) {
  const struct {
    const char* text;
    // A nullptr means that the row checks the refusal alone, not its wording.
    const char* message;
  } cases[] = {
      {"https://radio.example.org/live",
       "\"https://radio.example.org/live\" is an https:// address: spinwatch reads streams over "
       "plain http:// only (it carries no TLS); most servers serve the same mount over http:// "
       "too"},
      {"localhost:8000/live",
       "\"localhost:8000/live\" is not an http:// address; give the stream's URL, such as "
       "http://radio.example.org:8000/live"},
      {"ftp://host/x", nullptr},
      {"http:/host/x", nullptr},
      {"http://user:pw@host/live",
       "\"http://user:pw@host/live\" holds a user name: spinwatch listens without logging in"},
      {"http://host:0/", "the port of \"http://host:0/\" is not a number from 1 to 65535"},
      {"http://host:65536/", nullptr},
      {"http://host:80x/", nullptr},
      {"http://host:/", nullptr},
      {"http:///live", "\"http:///live\" names no host"},
      {"http://[::1/", nullptr},
      {"http://[::1]x/", nullptr},
      {"http://host/a b",
       "the URL \"http://host/a b\" holds a blank or a control character; write a blank as %20"},
      {"http://host/a\nb", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_stream_url(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const UrlError& error) {
      if (c.message) {
        EXPECT_EQ(error.what(), std::string(c.message));
      }
    }
  }
}

TEST(StreamUrl, ResolvesRedirectLocations) {
  // A relative location replaces what follows the last slash of the base path, and the base's
  // query goes too: backup.mp3?sid=2 gives /radio/backup.mp3?sid=2. "//third/x" takes port 80, not
  // the base's 8000, and "../up" is joined as it stands, without being folded.
  const StreamUrl base{"first", 8000, "/radio/live.mp3?sid=1"};
  const struct {
    const char* location;
    StreamUrl expected;
  } cases[] = {
      {"http://second:8001/stream", {"second", 8001, "/stream"}},
      {"//third/x", {"third", 80, "/x"}},
      {"/other.mp3", {"first", 8000, "/other.mp3"}},
      {"backup.mp3?sid=2", {"first", 8000, "/radio/backup.mp3?sid=2"}},
      {"../up", {"first", 8000, "/radio/../up"}},
      {"/with#fragment", {"first", 8000, "/with"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(resolve_location(base, c.location), c.expected);
  }
  EXPECT_THROW(resolve_location(base, "https://secure/live"), UrlError);
  EXPECT_THROW(resolve_location(base, "/a b"), UrlError);
}

}  // namespace
}  // namespace spinwatch::intake
