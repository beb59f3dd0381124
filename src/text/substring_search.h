#pragma once

#include <cstddef>
#include <string_view>

namespace spinwatch::text {

// Substring search in time linear in the sizes of both texts, whatever they
// hold: a template can search 10 MB for a needle of 100 kB that almost
// matches everywhere, where the plain search compares 10^12 bytes. Needles of
// up to SHORT_NEEDLE bytes use the library's search (at most that many
// comparisons per position); longer ones the Two-Way algorithm of Crochemore
// and Perrin (constant memory, at most 2n comparisons), as CPython does for
// long needles. Results are those of std::string_view::find and rfind.
inline constexpr std::size_t SHORT_NEEDLE = 16;

// The first position at or after `from` where `needle` starts; npos if none.
std::size_t find_substring(std::string_view hay, std::string_view needle, std::size_t from = 0);

// The last position at or before `pos` where `needle` starts; npos if none.
std::size_t rfind_substring(std::string_view hay, std::string_view needle,
                            std::size_t pos = std::string_view::npos);

}  // namespace spinwatch::text
