/*
 * Tests for a word character at a byte offset, decoding with checks so malformed bytes answer
 * false.
 */
#include "text/unicode.h"

#include "text/utf8.h"

namespace spinwatch::text {

bool word_char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  std::size_t length = 0;
  const char32_t c = decode_at(text, pos, length);
  return c != kNotUtf8 && is_word_char(c);
}

}  // namespace spinwatch::text
