#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace spinwatch::template_ {

// String literals as the scanner sees them, in code and in inline expressions:
// an optional prefix of the letters u, r and b (either case), then the first
// of these forms that matches, with either quote character q:
//   1. empty          qq not followed by a third q
//   2. empty tripled  qqqqqq
//   3. quoted         q (\x | any but \ and q)+ q     (x: any but a line feed)
//   4. tripled        qqq (\x | any but \)+ qqq      (ends at the first qqq)
// Nothing inside a literal is a token. A quote that starts no form is an
// ordinary character.

// The end (one past the closing quote) of the literal that starts at `pos`,
// or nothing when no literal starts there.
std::optional<std::size_t> match_string_literal(std::string_view text, std::size_t pos);

// Every place where the literal that starts at `pos` may end, in increasing
// order: one place, except for a tripled literal, which may also run on to a
// later three quotes (an inline expression uses that when only it lets the
// expression end). Empty when no literal starts at `pos`.
std::vector<std::size_t> string_literal_ends(std::string_view text, std::size_t pos);

}  // namespace spinwatch::template_
