#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace spinwatch::intake {

// An http:// address split for the request that fetches it.
struct StreamUrl {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  std::uint16_t port = 80;
  std::string target;  // path and query, "/" at least; the fragment is dropped
  bool operator==(const StreamUrl&) const = default;

  // The Host field's value: the host, bracketed if IPv6, and the port unless 80.
  std::string host_field() const;
  // http://host[:port]target again, for messages.
  std::string text() const;
};

// What is wrong with a URL, said so that the user can mend it.
class UrlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//   url       -> "http://" authority [ path-and-query ] [ "#" fragment ]
//   authority -> host [ ":" 1*DIGIT ]      (host: a name, or "[" IPv6 "]")
//
// The scheme in any case. https:// is refused with the reason (spinwatch
// carries no TLS), and so are other schemes, user names in the authority, a
// port outside 1 to 65535, and blanks or control bytes anywhere. Throws UrlError.
StreamUrl parse_stream_url(std::string_view text);

// Where a redirect's Location leads from `base`: an absolute http:// URL, one
// without its scheme ("//host/path"), an absolute path, or a path relative to
// the base's folder. Throws UrlError as parse_stream_url() does, so that an
// https:// Location is refused with the same reason.
StreamUrl resolve_location(const StreamUrl& base, std::string_view location);

}  // namespace spinwatch::intake
