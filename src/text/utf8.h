#pragma once
// UTF-8: the one strict decoder, the encoder and code point counting for the
// whole program. Text that the program holds is valid UTF-8 (checked where it
// comes in), so the code point walkers below do not check again.
#include <cstddef>
#include <string>
#include <string_view>

namespace spinwatch::text {

// True when `bytes` is well-formed UTF-8 as RFC 3629 defines it: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF and no sequence cut off
// at the end. A byte-order mark is an ordinary character here.
bool is_valid_utf8(std::string_view bytes);

// The length of the well-formed sequence that starts at `pos`, or 0 when the
// bytes there are not one; `prefix` then gets how many bytes begin a valid
// sequence there (at least 1): what one replacement character stands for.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos, std::size_t& prefix);

// The first ill-formed sequence of `bytes`: [start, end) and why, in the
// words of CPython's UnicodeDecodeError ("invalid start byte", "invalid
// continuation byte", "unexpected end of data"). `reason` is null when the
// bytes are valid.
struct Utf8Error {
  std::size_t start = 0;
  std::size_t end = 0;
  const char* reason = nullptr;
};
Utf8Error find_utf8_error(std::string_view bytes);

// Appends the UTF-8 form of code point `c` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The code point that starts at `pos` in valid UTF-8; moves `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// The code point that ends just before `pos` (> 0); moves `pos` to its start.
char32_t previous_code_point(std::string_view text, std::size_t& pos);

// A code point decoded with checks, for text that may not be valid: the code
// point at `pos`, or kNotUtf8 when no well-formed sequence starts there.
// `length` gets the bytes it takes (1 for a bad byte).
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
char32_t decode_at(std::string_view bytes, std::size_t pos, std::size_t& length);

std::size_t code_point_count(std::string_view text);
// Byte offset of code point number `index` (the size of the text when the
// index is at or past the end).
std::size_t byte_offset(std::string_view text, std::size_t index);

// `count` copies of `piece` (padding with a fill character).
std::string repeat(std::string_view piece, std::size_t count);

}  // namespace spinwatch::text
