/*
 * Writes text as a JSON string literal and, in a separate pass, computes the size of that literal.
 * Both functions pick the bytes to escape by the same test, so a changed escape has to be changed
 * in both or the sizes disagree.
 */
#include "text/json_string.h"

namespace spinwatch::text {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the characters that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    // Flushes the plain bytes before this one: for a"b, byte 0 goes out and the next run starts at
    // 2.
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

std::size_t json_string_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (const char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    const bool short_form = ch == '"' || ch == '\\' || ch == '\n' || ch == '\r' || ch == '\t' ||
                            ch == '\b' || ch == '\f';
    size += short_form ? 1 : 5;
  }
  return size;
}

}  // namespace spinwatch::text
