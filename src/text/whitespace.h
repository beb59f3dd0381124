#pragma once
#include <string_view>

namespace spinwatch::text {

// `text` without the whitespace (as str.strip() sees it: Unicode spaces, tabs,
// line and paragraph separators) at either end. Bytes that are not valid
// UTF-8 are not whitespace.
std::string_view trim_space(std::string_view text);

}  // namespace spinwatch::text
