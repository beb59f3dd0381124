#include "intake/stream_url.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "text/ascii_case.h"

namespace spinwatch::intake {
namespace {

bool is_scheme_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// The scheme before "://" or ":", if the text starts with one.
std::string_view scheme_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_character(text[i])) return {};
  }
  if (std::isalpha(static_cast<unsigned char>(text[0])) == 0) return {};
  return text.substr(0, colon);
}

// The target is written as it stands into the request line, where a blank or a line end would
// split it.
void check_characters(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte would be negative and compare below 0x20; as unsigned it
    // passes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      throw UrlError(
          fmt::format("the URL \"{}\" holds a blank or a control character; "
                      "write a blank as %20",
                      text));
    }
  }
}

std::uint16_t parse_port(std::string_view digits, std::string_view url) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // For an unsigned value from_chars takes no sign, so "-1" fails, as do "" and "80x". 70000
  // parses and is then caught by the range, before the cast could cut it to 4464.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      value == 0 || value > 65535) {
    throw UrlError(fmt::format("the port of \"{}\" is not a number from 1 to 65535", url));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string StreamUrl::host_field() const {
  // Without the brackets, the colons of an IPv6 address would run into the one before the port:
  // "::1" with port 8000 becomes "[::1]:8000".
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port == 80 ? name : fmt::format("{}:{}", name, port);
}

std::string StreamUrl::text() const { return "http://" + host_field() + target; }

StreamUrl parse_stream_url(std::string_view text) {
  check_characters(text);
  const std::string_view scheme = scheme_of(text);
  if (text::equals_ignoring_ascii_case(scheme, "https")) {
    throw UrlError(fmt::format(
        "\"{}\" is an https:// address: spinwatch reads streams over plain http:// only "
        "(it carries no TLS); most servers serve the same mount over http:// too",
        text));
  }
  // The order matters: a scheme equal to "http" proves that a colon stands at index 4, so
  // substr(5) cannot throw. After this test the text has at least 7 characters, which substr(7)
  // needs.
  if (!text::equals_ignoring_ascii_case(scheme, "http") || !text.substr(5).starts_with("//")) {
    throw UrlError(
        fmt::format("\"{}\" is not an http:// address; give the stream's URL, such as "
                    "http://radio.example.org:8000/live",
                    text));
  }
  std::string_view rest = text.substr(7);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    rest = rest.substr(0, hash);
  }
  const std::size_t path_start = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, path_start);
  StreamUrl url;
  url.target = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  if (url.target.starts_with('?')) url.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos) {
    throw UrlError(
        fmt::format("\"{}\" holds a user name: spinwatch listens without logging in", text));
  }
  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled first because the address inside has colons of its own, which the search
  // for the port's colon would take. Without a port after them, url.port keeps its default.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      throw UrlError(fmt::format("the address in \"{}\" lacks its closing ]", text));
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) {
        throw UrlError(fmt::format("\"{}\" has text after the ] of its address", text));
      }
      port = after.substr(1);
      url.port = parse_port(port, text);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    url.port = parse_port(authority.substr(colon + 1), text);
  }
  if (host.empty()) throw UrlError(fmt::format("\"{}\" names no host", text));
  url.host = std::string(host);
  return url;
}

StreamUrl resolve_location(const StreamUrl& base, std::string_view location) {
  if (!scheme_of(location).empty()) return parse_stream_url(location);
  if (location.starts_with("//")) return parse_stream_url("http:" + std::string(location));
  // The two returns above have parse_stream_url() do this check; a bare path does not pass through
  // there.
  check_characters(location);
  StreamUrl url = base;
  if (location.starts_with('/')) {
    url.target = std::string(location);
  } else {
    // Relative to the base's folder: its path up to the last slash, the query left off.
    const std::string path = base.target.substr(0, base.target.find('?'));
    // With the base target "/radio/live?x=a/b", "other" gives "/radio/other". The query goes
    // first, as its slash would otherwise count as the last one.
    url.target = path.substr(0, path.rfind('/') + 1) + std::string(location);
  }
  if (const std::size_t hash = url.target.find('#'); hash != std::string::npos) {
    url.target.resize(hash);
  }
  return url;
}

}  // namespace spinwatch::intake
