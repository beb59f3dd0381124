#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "intake/head_lines.h"

namespace spinwatch::intake {

// The request line of an HTTP request.
struct RequestHead {
  std::string method;
  std::string target;
  std::string version;
};

// Reads an HTTP/1.x request head fed in pieces of any size:
//
//   head         -> *( empty-line ) request-line *( header-line ) empty-line
//   request-line -> method SP target SP version
//   version      -> 1*ALPHA "/" 1*DIGIT "." 1*DIGIT   (HTTP/1.0, ICE/1.0, ...)
//   header-line  -> 1*( any byte but LF )
//
// Lines end in CR LF or a bare LF. Any version of that form is accepted: the
// reply is HTTP/1.0 whatever the client spoke. A head longer than
// MAX_HEAD_SIZE bytes or with more than MAX_HEADER_LINES header lines is
// refused as soon as the limit is passed, so a client cannot make the server
// buffer more.
class RequestHeadReader {
 public:
  static constexpr std::size_t MAX_HEAD_SIZE = HeadLines::MAX_HEAD_SIZE;
  static constexpr std::size_t MAX_HEADER_LINES = HeadLines::MAX_HEADER_LINES;

  enum class State { reading, complete, failed };

  // Takes the next bytes of the connection and returns how many of them
  // belong to the head; the rest follow it. Once the head is complete or
  // refused it takes nothing more.
  std::size_t feed(std::string_view bytes);

  State state() const { return state_; }
  // True once the request line has been read in full.
  bool has_request_line() const { return has_request_line_; }
  // The request line; meaningful once has_request_line() is true.
  const RequestHead& head() const { return head_; }
  // Why the head was refused.
  const std::string& error() const { return error_; }
  // The value of the first header field called `name` (lower case), if any.
  // Fields of the form NAME ":" VALUE are kept, names lower-cased and values
  // trimmed; other header lines are counted and passed over.
  std::optional<std::string_view> field(std::string_view name) const { return lines_.field(name); }

 private:
  void end_line(std::string_view line);
  void read_request_line(std::string_view line);
  void fail(std::string error);

  State state_ = State::reading;
  HeadLines lines_;
  bool has_request_line_ = false;
  RequestHead head_;
  std::string error_;
};

}  // namespace spinwatch::intake
