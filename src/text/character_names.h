#pragma once
// Unicode character names, for the \N{...} escape of string literals.
#include <optional>
#include <string_view>

namespace spinwatch::text {

// The code point that \N{name} stands for in CPython 3.11 (Unicode 14.0): a
// character's name or one of its aliases, in any letter case; the algorithmic
// names of CJK unified ideographs and Hangul syllables only in upper case.
std::optional<char32_t> lookup_character_name(std::string_view name);

}  // namespace spinwatch::text
