#pragma once

#include <string>
#include <string_view>

namespace spinwatch::text {

// The Unicode default lower-case mapping (full mapping, locale-independent),
// from UTF-8 to UTF-8. `utf8` must be valid UTF-8 (see is_valid_utf8).
std::string to_lower(std::string_view utf8);

}  // namespace spinwatch::text
