#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "spinwatch/failure.h"

namespace spinwatch::output::overlay {

// The most a request head may hold, request line and header lines together.
inline constexpr std::size_t MAX_HEAD = 8192;

// What the overlay serves. Nothing else of a request is kept: its query and
// its header lines are read past and never reach a file name or a template.
enum class Resource { page, now_playing, events, output, not_found };

struct Request {
  bool head_only = false;  // HEAD: the response head without its body
  Resource resource = Resource::not_found;
};

// A request that the overlay refuses, with the status and the one-line text
// that its reply carries.
class BadRequest : public Failure {
 public:
  BadRequest(int status, const std::string& message) : Failure(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// What a reply to a malformed request line says.
extern const char* const REQUEST_LINE_HELP;

// Where the head in `bytes` ends: the offset just past its empty line (CR LF
// or bare LF line ends), or npos while the empty line has not arrived.
std::size_t head_end(std::string_view bytes);

// Whether `bytes`, the first of a connection, can begin a request line: a
// method of capital letters so far. A TLS hello, for one, cannot, and is
// refused at once instead of waiting for an empty line that never comes.
bool may_begin_request(std::string_view bytes);

// Reads the request line of a complete head:
//   request-line -> method SP origin-form SP "HTTP/1." digit
// Throws BadRequest: 400 for a malformed line, 405 for a method other than
// GET and HEAD, 505 for another HTTP version. The path picks the resource; a
// query ("?...") is ignored here (the page reads its own in the browser).
Request parse_request(std::string_view head);

// The value of the head's one Host line, without the blanks around it. Throws
// BadRequest 400 when there is none or more than one.
std::string_view host_of(std::string_view head);

}  // namespace spinwatch::output::overlay
