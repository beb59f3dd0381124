#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "intake/head_lines.h"

namespace spinwatch::intake {

// Reads the head of a server's reply, fed in pieces of any size:
//
//   head        -> status-line *( header-line ) empty-line
//   status-line -> ( "HTTP/" 1*DIGIT "." 1*DIGIT | "ICY" ) SP 3DIGIT [ SP reason ]
//   header-line -> 1*( any byte but LF )
//
// "ICY" is how Shoutcast-style servers answer a listener. Lines end in CR LF
// or a bare LF. The same limits as a request head (MAX_HEAD_SIZE bytes,
// MAX_HEADER_LINES header lines) hold, refused as soon as they are passed,
// so a server cannot make the listener buffer more.
class ReplyHeadReader {
 public:
  static constexpr std::size_t MAX_HEAD_SIZE = HeadLines::MAX_HEAD_SIZE;
  static constexpr std::size_t MAX_HEADER_LINES = HeadLines::MAX_HEADER_LINES;

  enum class State { reading, complete, failed };

  // Takes the next bytes of the connection and returns how many of them
  // belong to the head; the rest are the body. Once the head is complete or
  // refused it takes nothing more.
  std::size_t feed(std::string_view bytes);

  State state() const { return state_; }
  // The status code and its reason phrase; meaningful once complete.
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  // Why the head was refused.
  const std::string& error() const { return error_; }
  // The value of the first header field called `name` (lower case), if any;
  // names are lower-cased and values trimmed, lines without a colon passed over.
  std::optional<std::string_view> field(std::string_view name) const { return lines_.field(name); }

 private:
  void end_line(std::string_view line);
  void read_status_line(std::string_view line);
  void fail(std::string error);

  State state_ = State::reading;
  HeadLines lines_;
  bool has_status_line_ = false;
  int status_ = 0;
  std::string reason_;
  std::string error_;
};

}  // namespace spinwatch::intake
