#include "text/whitespace.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace spinwatch::text {

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    std::size_t length = 0;
    const char32_t c = decode_at(text, begin, length);
    if (c == kNotUtf8 || !is_space_char(c)) break;
    begin += length;
  }
  // From the right: step back over continuation bytes to a sequence start,
  // and trim only a well-formed sequence that ends exactly at `end`.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    std::size_t length = 0;
    const char32_t c = decode_at(text, start, length);
    if (c == kNotUtf8 || start + length != end || !is_space_char(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace spinwatch::text
