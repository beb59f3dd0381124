/*
 * Scans the text once by byte, copying stretches that need no escape whole and writing an escape
 * for each quote, backslash or control byte between them.
 */
#include "text/json_string.h"

namespace spinwatch::text {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the characters that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass too, so a multi-byte UTF-8 character is never split.
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out += HEX[ch >> 4];
        out += HEX[ch & 0xf];
        break;
    }
  }
  out.append(text, run, std::string_view::npos);
  out += '"';
}

}  // namespace spinwatch::text
