#include "output/html_escape.h"

namespace spinwatch::output {

void html_escape_to(std::string& out, std::string_view text) {
  // One pass replacing each character is the same as the five replacements in
  // order, because only the first one (&) could meet the others' output.
  out.reserve(out.size() + text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#039;"; break;
      default: out += c;
    }
  }
}

std::string html_escape(std::string_view text) {
  std::string out;
  html_escape_to(out, text);
  return out;
}

}  // namespace spinwatch::output
