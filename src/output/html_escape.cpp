#include "output/html_escape.h"

namespace spinwatch::output {

void html_escape_to(std::string& out, std::string_view text) {
  // One pass replacing each character is the same as the five replacements in
  // order, because only the first one (&) could meet the others' output.
  out.reserve(out.size() + text.size());
  std::size_t done = 0;
  while (true) {
    std::size_t at = text.find_first_of("&<>\"'", done);
    out.append(text.substr(done, at == std::string_view::npos ? std::string_view::npos : at - done));
    if (at == std::string_view::npos) return;
    switch (text[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&#039;"; break;
    }
    done = at + 1;
  }
}

std::string html_escape(std::string_view text) {
  std::string out;
  html_escape_to(out, text);
  return out;
}

}  // namespace spinwatch::output
