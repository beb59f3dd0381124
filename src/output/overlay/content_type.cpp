/*
 * Chooses the content type of the output text: plain text unless a template made it, and otherwise
 * by looking up the lower-cased extension of the file's name in a short table.
 */
#include "output/overlay/content_type.h"

#include <utility>

namespace spinwatch::output::overlay {

std::string content_type_for(std::string_view file_name, bool from_template) {
  constexpr const char* PLAIN = "text/plain; charset=utf-8";
  if (!from_template) return PLAIN;
  static const std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"xhtml", "application/xhtml+xml"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"xml", "application/xml"},
      {"svg", "image/svg+xml"},
      {"csv", "text/csv; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
  };
  // The extension of the last path component only: "a.d/now" has none.
  const std::size_t slash = file_name.find_last_of("/\\");
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // A dot at the start is part of the name, so ".html" is served as plain text, while "a.b.HTML"
  // gives "html" from its last dot. A name that ends in a dot has an empty extension, which
  // matches no entry.
  if (dot != std::string_view::npos && dot > 0) {
    std::string extension(base.substr(dot + 1));
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [known, type] : types)
      if (extension == known) return std::string(type);
  }
  return PLAIN;
}

}  // namespace spinwatch::output::overlay
