#include "text/utf8.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace spinwatch::text {

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // 64-bit offsets: the ICU macro is generic over the index type, and a
  // packet may in principle be larger than an int32_t can count.
  const std::int64_t length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    UChar32 c;
    // ICU's checked decoder refuses overlongs, surrogates, values above
    // U+10FFFF and truncated sequences by returning a negative code point.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace spinwatch::text
