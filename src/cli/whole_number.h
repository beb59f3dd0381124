#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace spinwatch::cli {

// Reads a whole number the way both the option parser and the interactive
// set-up read one: blanks around it, an optional + or - sign, then decimal
// digits (leading zeros allowed). Nothing else: no base prefixes, no digit
// separators. Returns nothing for any other text. A number too large for 64
// bits is still a whole number: it becomes the nearest one that fits, which is
// as far out of range for a port or as unlimited for a count.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace spinwatch::cli
