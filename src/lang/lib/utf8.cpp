/*
 * Finds code point boundaries by telling continuation bytes, whose top two bits are 10, from the
 * bytes that start a code point.
 */
#include "lang/lib/utf8.h"

namespace spinwatch::lang::lib {

char32_t previous_code_point(std::string_view text, std::size_t& pos) {
  // Needs pos above 0, as it steps back before testing. In "aé" it goes from 3 over 2 to 1.
  do {
    --pos;
  } while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
  std::size_t at = pos;
  return next_code_point(text, at);
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  return count;
}

std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    // For "éa" and index 1, byte 1 is skipped and 2 is returned.
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
    if (index == 0) return pos;
    --index;
  }
  return text.size();
}

std::string repeat(std::string_view fill, std::size_t count) {
  std::string out;
  out.reserve(fill.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += fill;
  return out;
}

}  // namespace spinwatch::lang::lib
