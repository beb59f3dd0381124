/*
 * Decodes UTF-8 with ICU to tell whether a word character starts at a position and to strip
 * whitespace from both ends of a text. Both functions work on byte offsets and rely on ICU giving
 * a negative code point for an ill-formed sequence.
 */
#include "template/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace spinwatch::template_ {
namespace {

bool is_whitespace(UChar32 c) {
  if (c < 0) return false;
  if ((c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85) return true;
  return u_charType(c) == U_SPACE_SEPARATOR || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool word_char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  int32_t i = static_cast<int32_t>(pos);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  if (c < 0) return false;
  if (c == '_') return true;
  // The N mask covers letter-like and other numbers as well as decimal digits, so a superscript
  // two counts too.
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string_view trim_whitespace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t begin = 0;
  int32_t end = static_cast<int32_t>(text.size());
  while (begin < end) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, end, c);
    if (!is_whitespace(c)) break;
    begin = next;
  }
  // Stops at `begin`, so a text of whitespace alone ends as an empty view.
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (!is_whitespace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace spinwatch::template_
