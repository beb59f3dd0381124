#pragma once
// Code point access to the UTF-8 text that values of kind str hold. The text
// is valid UTF-8 by construction, so decoding does not check.
#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace spinwatch::lang::lib {

using text::append_utf8;
using text::next_code_point;

// The code point that ends just before `pos`; moves `pos` to its start.
char32_t previous_code_point(std::string_view text, std::size_t& pos);

std::size_t code_point_count(std::string_view text);

// Byte offset of code point number `index` (the size of the text when the
// index is at or past the end).
std::size_t byte_offset(std::string_view text, std::size_t index);

// `count` copies of `fill` (one code point or more, as given).
std::string repeat(std::string_view fill, std::size_t count);

}  // namespace spinwatch::lang::lib
