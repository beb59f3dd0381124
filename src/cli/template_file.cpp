#include "cli/template_file.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/whole_file.h"
#include "text/utf8.h"

namespace spinwatch::cli {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string universal_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (std::size_t cr; (cr = text.find('\r', i)) != std::string::npos;) {
    out.append(text, i, cr - i);
    out += '\n';
    i = cr + 1;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  out.append(text, i);
  return out;
}

// Why the file could not be read, as the second line of the report.
std::string read_failure(const std::system_error& failure) {
  std::string reason = failure.code().message();
  if (failure.code() == std::errc::file_too_large)
    reason +=
        fmt::format(" (a template file may hold at most {} MiB)", MAX_TEMPLATE_FILE_SIZE >> 20);
  return "The file cannot be read: " + reason + ".";
}

}  // namespace

std::optional<std::string> _template_text(std::string_view bytes, std::string& problem) {
  // Notepad starts a UTF-8 file with a byte order mark; it is no part of the text.
  if (bytes.starts_with(BYTE_ORDER_MARK)) bytes.remove_prefix(BYTE_ORDER_MARK.size());
  std::string text = universal_newlines(bytes);
  const text::Utf8Error bad = text::find_utf8_error(text);
  if (bad.reason == nullptr) return text;
  // Line ends are single line feeds by now, and never part of a bad sequence.
  const std::size_t line_start = text.rfind('\n', bad.start) + 1;  // npos + 1 is 0
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + bad.start, '\n'));
  const std::size_t column =
      1 + text::code_point_count(std::string_view(text).substr(line_start, bad.start - line_start));
  problem = fmt::format(
      "The file is not UTF-8: line {}, column {} holds the byte 0x{:02X} ({}). Save it as UTF-8 "
      "(Notepad: File, Save as, Encoding UTF-8).",
      line, column, static_cast<unsigned char>(text[bad.start]), bad.reason);
  return std::nullopt;
}

std::optional<std::string> _read_template_file(const std::string& path, std::ostream& out) {
  std::string problem;
  std::optional<std::string> text;
  try {
    text = _template_text(platform::read_file(path, MAX_TEMPLATE_FILE_SIZE), problem);
  } catch (const std::system_error& failure) {
    problem = read_failure(failure);
  }
  if (!text) {
    out << "Error encountered while trying to read template file (" << path << ").\n"
        << problem << std::endl;
  }
  return text;
}

}  // namespace spinwatch::cli
