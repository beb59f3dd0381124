/*
 * Parses the head of a server's reply line by line. feed() has HeadLines cut the lines and hands
 * each to end_line(), which takes the first as the status line, later ones as header lines and an
 * empty one as the end. Both complete and failed are final: feed() leaves its loop, and the bytes
 * it did not count stay with the caller.
 */
#include "intake/reply_head.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace spinwatch::intake {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// "HTTP/" DIGITS "." DIGITS, or "ICY".
bool is_reply_version(std::string_view text) {
  if (text == "ICY") return true;
  if (!text.starts_with("HTTP/")) return false;
  const std::string_view number = text.substr(5);
  const std::size_t dot = number.find('.');
  return dot != std::string_view::npos && all_digits(number.substr(0, dot)) &&
         all_digits(number.substr(dot + 1));
}

// A header line's name: anything before its colon but nothing.
bool has_name(std::string_view name) { return !name.empty(); }

}  // namespace

std::size_t ReplyHeadReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && state_ == State::reading) {
    const HeadLines::Step step = lines_.take(bytes.substr(used));
    used += step.used;
    if (step.too_long) {
      fail(fmt::format("its reply head is longer than {} bytes", MAX_HEAD_SIZE));
    } else if (step.line) {
      end_line(*step.line);
    }
  }
  return used;
}

void ReplyHeadReader::end_line(std::string_view line) {
  // Tested before the empty line, so a reply that opens with a blank line is refused for want of a
  // status line.
  if (!has_status_line_) {
    read_status_line(line);
  } else if (line.empty()) {
    state_ = State::complete;
  } else if (!lines_.add_header_line(line, has_name)) {
    fail(fmt::format("its reply head has more than {} header lines", MAX_HEADER_LINES));
  }
}

void ReplyHeadReader::read_status_line(std::string_view line) {
  // Without a space the whole line is the version and `rest` is empty, so the code's length test
  // fails.
  const std::size_t first = line.find(' ');
  const std::string_view version = line.substr(0, first);
  const std::string_view rest =
      first == std::string_view::npos ? std::string_view() : line.substr(first + 1);
  const std::string_view code = rest.substr(0, 3);
  // A fourth digit is refused too: after "200" comes the end or a space.
  if (!is_reply_version(version) || code.size() != 3 || !all_digits(code) ||
      (rest.size() > 3 && rest[3] != ' ')) {
    return fail("it did not answer as an HTTP server does (no status line)");
  }
  status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // Both "200" and "200 " leave the reason empty.
  reason_ = std::string(rest.size() > 4 ? rest.substr(4) : std::string_view());
  has_status_line_ = true;
}

void ReplyHeadReader::fail(std::string error) {
  state_ = State::failed;
  error_ = std::move(error);
}

}  // namespace spinwatch::intake
