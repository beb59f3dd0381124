/*
 * Cuts lines out of bytes that arrive in pieces and collects header fields, with both limits
 * counted across calls. Each take stops after one line, so bytes past its used count must be
 * offered again.
 */
#include "intake/head_lines.h"

namespace spinwatch::intake {

HeadLines::Step HeadLines::take(std::string_view bytes) {
  // Cleared only now, because the line returned last time is a view into line_.
  if (line_done_) {
    line_.clear();
    line_done_ = false;
  }
  const std::size_t newline = bytes.find('\n');
  const std::size_t take = newline == std::string_view::npos ? bytes.size() : newline + 1;
  // Cannot wrap, as size_ grows only by amounts that fit. With 8190 bytes taken, room is 2, and a
  // 5-byte line reports 3 used.
  const std::size_t room = MAX_HEAD_SIZE - size_;
  // Refused at the first byte past the limit; nothing more is kept.
  if (take > room) return Step{room + 1, std::nullopt, true};
  line_.append(bytes.substr(0, newline == std::string_view::npos ? take : newline));
  size_ += take;
  if (newline == std::string_view::npos) return Step{take, std::nullopt, false};
  line_done_ = true;
  std::string_view line = line_;
  // Dropped from the joined line, since CR and LF may arrive in different pieces.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return Step{take, line, false};
}

bool HeadLines::add_header_line(std::string_view line, bool (*name_ok)(std::string_view)) {
  // Lines without a colon or with a refused name count too.
  if (++header_lines_ > MAX_HEADER_LINES) return false;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !name_ok(line.substr(0, colon))) return true;
  std::string name(line.substr(0, colon));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  fields_.emplace_back(std::move(name), std::string(value));
  return true;
}

std::optional<std::string_view> HeadLines::field(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (key == name) return std::string_view(value);
  return std::nullopt;
}

}  // namespace spinwatch::intake
