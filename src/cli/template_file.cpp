/*
 * Reads a template under the size limit, checks the bytes as UTF-8 and only then makes the line
 * ends uniform.
 */
#include "cli/template_file.h"

#include "platform/whole_file.h"
#include "text/utf8.h"

namespace spinwatch::cli {
namespace {

std::string universal_newlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (std::size_t cr; (cr = text.find('\r', i)) != std::string::npos;) {
    out.append(text, i, cr - i);
    out += '\n';
    i = cr + 1;
    // Takes the LF of a CR LF pair along with its CR: "a\r\nb" gives one line end, while "a\r\rb"
    // keeps two.
    if (i < text.size() && text[i] == '\n') ++i;
  }
  out.append(text, i);
  return out;
}

}  // namespace

std::optional<std::string> _read_template_file(const std::string& path, std::ostream& out) {
  std::optional<std::string> bytes = platform::read_whole_file(path, MAX_TEMPLATE_FILE_SIZE);
  if (!bytes || !text::is_valid_utf8(*bytes)) {
    out << "Error encountered while trying to read template file (" << path << ")." << std::endl;
    return std::nullopt;
  }
  return universal_newlines(*bytes);
}

}  // namespace spinwatch::cli
