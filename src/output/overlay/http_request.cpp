/*
 * Reads a request head in steps that take raw bytes and keep no state. may_begin_request() judges
 * the first bytes, head_end() finds where the head is complete, and parse_request() and host_of()
 * read the request line and the Host line from it. Refusals are thrown as BadRequest with the
 * status to reply.
 */
#include "output/overlay/http_request.h"

#include <optional>

#include "text/ascii_case.h"

namespace spinwatch::output::overlay {

const char* const REQUEST_LINE_HELP =
    "Bad request: the first line must read like GET /now-playing.json HTTP/1.1";

namespace {

// Narrower than HTTP's own token: capital letters only, so "get" is malformed and gets 400, not
// 405.
bool is_token_char(char c) { return c >= 'A' && c <= 'Z'; }

// Visible ASCII only: no blanks, no control characters, nothing above 0x7E.
bool is_target_char(char c) { return c > 0x20 && c < 0x7f; }

Resource resource_for(std::string_view path) {
  if (path == "/" || path == "/index.html") return Resource::page;
  if (path == "/now-playing.json") return Resource::now_playing;
  if (path == "/events") return Resource::events;
  if (path == "/output") return Resource::output;
  return Resource::not_found;
}

}  // namespace

std::size_t head_end(std::string_view bytes) {
  // In "GET / HTTP/1.1\r\n\r\n" the first LF is at 15 with CR LF after it, so the result is 18,
  // the whole length.
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::string_view::npos;
}

bool may_begin_request(std::string_view bytes) {
  // Without a blank yet, find() gives npos and all the bytes so far are checked; no bytes at all
  // pass.
  const std::string_view method = bytes.substr(0, bytes.find(' '));
  for (char c : method)
    if (!is_token_char(c)) return false;
  return true;
}

Request parse_request(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);

  const std::size_t first_blank = line.find(' ');
  const std::size_t last_blank = line.rfind(' ');
  // Equal positions mean a single blank, so a part is missing. With more than two, the extra ones
  // fall inside the target, and the checks on the target refuse them.
  if (first_blank == std::string_view::npos || first_blank == last_blank)
    throw BadRequest(400, REQUEST_LINE_HELP);
  const std::string_view method = line.substr(0, first_blank);
  const std::string_view target = line.substr(first_blank + 1, last_blank - first_blank - 1);
  const std::string_view version = line.substr(last_blank + 1);

  if (method.empty()) throw BadRequest(400, REQUEST_LINE_HELP);
  for (char c : method)
    if (!is_token_char(c)) throw BadRequest(400, REQUEST_LINE_HELP);
  if (target.empty() || target.front() != '/') throw BadRequest(400, REQUEST_LINE_HELP);
  for (char c : target)
    if (!is_target_char(c)) throw BadRequest(400, REQUEST_LINE_HELP);
  if (!version.starts_with("HTTP/")) throw BadRequest(400, REQUEST_LINE_HELP);
  // Checked before the method, so "PUT / HTTP/2.0" gets 505, not 405.
  if (version != "HTTP/1.0" && version != "HTTP/1.1")
    throw BadRequest(505, "HTTP version not supported: use HTTP/1.1");
  if (method != "GET" && method != "HEAD")
    throw BadRequest(405, "Method not allowed: this server answers GET and HEAD only");

  Request request;
  request.head_only = method == "HEAD";
  request.resource = resource_for(target.substr(0, target.find_first_of("?#")));
  return request;
}

std::string_view host_of(std::string_view head) {
  constexpr const char* ONE_HOST = "Bad request: the head must hold one Host line";
  std::optional<std::string_view> host;
  std::size_t start = head.find('\n');
  while (start != std::string_view::npos && start + 1 < head.size()) {
    const std::size_t end = head.find('\n', start + 1);
    std::string_view line = head.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    start = end;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !text::equals_ignoring_ascii_case(line.substr(0, colon), "host"))
      continue;
    // A second Host line is refused even if it repeats the first, and one with an empty value
    // counts.
    if (host) throw BadRequest(400, ONE_HOST);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    host = value;
  }
  if (!host) throw BadRequest(400, ONE_HOST);
  // The view points into `head`, so the caller's bytes must outlive it.
  return *host;
}

}  // namespace spinwatch::output::overlay
