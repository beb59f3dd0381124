#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spinwatch::text {

// True when `bytes` is well-formed UTF-8 as RFC 3629 defines it: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF and no sequence cut off
// at the end. A byte-order mark is an ordinary character here.
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of code point `c` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The code point that starts at `pos` in text already known to be valid
// UTF-8 (nothing is checked); moves `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace spinwatch::text
