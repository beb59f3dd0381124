/*
 * Copies UTF-8 text byte by byte into a new string, with a three-byte visible character in place
 * of each control character.
 */
#include "text/visible_controls.h"

namespace spinwatch::text {

std::string visible_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) {
      // U+2400 + byte: E2 90 80+byte
      out += "\xE2\x90";
      // ESC, 0x1B, gets the last byte 0x9B, which makes U+241B.
      out += static_cast<char>(0x80 + byte);
    } else if (byte == 0x7F) {
      out += "\xE2\x90\xA1";  // U+2421
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Skips the second byte of the pair; a C2 without such a partner is copied.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace spinwatch::text
