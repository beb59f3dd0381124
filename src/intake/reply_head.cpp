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

}  // namespace

std::size_t ReplyHeadReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && state_ == State::reading) {
    const std::string_view rest = bytes.substr(used);
    const std::size_t newline = rest.find('\n');
    const std::size_t take = newline == std::string_view::npos ? rest.size() : newline + 1;
    const std::size_t budget = MAX_HEAD_SIZE - size_;
    if (take > budget) {
      used += budget + 1;
      fail(fmt::format("its reply head is longer than {} bytes", MAX_HEAD_SIZE));
      break;
    }
    line_.append(rest.substr(0, newline == std::string_view::npos ? take : newline));
    used += take;
    size_ += take;
    if (newline != std::string_view::npos) end_line();
  }
  return used;
}

void ReplyHeadReader::end_line() {
  std::string_view line = line_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!has_status_line_) {
    read_status_line(line);
  } else if (line.empty()) {
    state_ = State::complete;
  } else {
    read_header_line(line);
  }
  line_.clear();
}

void ReplyHeadReader::read_status_line(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::string_view version = line.substr(0, first);
  const std::string_view rest =
      first == std::string_view::npos ? std::string_view() : line.substr(first + 1);
  const std::string_view code = rest.substr(0, 3);
  if (!is_reply_version(version) || code.size() != 3 || !all_digits(code) ||
      (rest.size() > 3 && rest[3] != ' ')) {
    return fail("it did not answer as an HTTP server does (no status line)");
  }
  status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  reason_ = std::string(rest.size() > 4 ? rest.substr(4) : std::string_view());
  has_status_line_ = true;
}

void ReplyHeadReader::read_header_line(std::string_view line) {
  if (++header_lines_ > MAX_HEADER_LINES) {
    return fail(fmt::format("its reply head has more than {} header lines", MAX_HEADER_LINES));
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  std::string name(line.substr(0, colon));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  fields_.emplace_back(std::move(name), std::string(value));
}

std::optional<std::string_view> ReplyHeadReader::field(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (key == name) return std::string_view(value);
  return std::nullopt;
}

void ReplyHeadReader::fail(std::string error) {
  state_ = State::failed;
  error_ = std::move(error);
}

}  // namespace spinwatch::intake
