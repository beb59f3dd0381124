#include "intake/request_head.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace spinwatch::intake {
namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// tchar of RFC 9110: the characters of a method or a field name.
bool is_token_char(char c) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return is_alpha(c) || is_digit(c) || extra.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// No blank and no control character. Bytes above ASCII are let through:
// source clients send mount names in raw UTF-8, and the target is never read.
bool is_target(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
  });
}

// NAME "/" DIGITS "." DIGITS
bool is_version(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  if (!std::all_of(text.begin(), text.begin() + slash, is_alpha)) return false;
  const std::string_view number = text.substr(slash + 1);
  const std::size_t dot = number.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == number.size()) return false;
  return std::all_of(number.begin(), number.begin() + dot, is_digit) &&
         std::all_of(number.begin() + dot + 1, number.end(), is_digit);
}

}  // namespace

std::size_t RequestHeadReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && state_ == State::reading) {
    const HeadLines::Step step = lines_.take(bytes.substr(used));
    used += step.used;
    if (step.too_long) {
      fail(fmt::format("request head longer than {} bytes", MAX_HEAD_SIZE));
    } else if (step.line) {
      end_line(*step.line);
    }
  }
  return used;
}

void RequestHeadReader::end_line(std::string_view line) {
  if (!has_request_line_) {
    // Empty lines before the request line are skipped, as HTTP/1.1 asks.
    if (!line.empty()) read_request_line(line);
  } else if (line.empty()) {
    state_ = State::complete;
  } else {
    // Streaming servers take lines without a colon, folded lines and control
    // bytes in values alike: such lines are counted and passed over.
    if (!lines_.add_header_line(line, is_token))
      fail(fmt::format("request head has more than {} header lines", MAX_HEADER_LINES));
  }
}

void RequestHeadReader::read_request_line(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) {
    return fail("request line is not METHOD TARGET VERSION");
  }
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!is_token(method)) return fail("request line has no valid method");
  if (!is_target(target)) return fail("request line has no valid target");
  if (!is_version(version)) return fail("request line has no valid protocol version");
  head_ = RequestHead{std::string(method), std::string(target), std::string(version)};
  has_request_line_ = true;
}

void RequestHeadReader::fail(std::string error) {
  state_ = State::failed;
  error_ = std::move(error);
}

}  // namespace spinwatch::intake
