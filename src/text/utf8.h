#pragma once

#include <string_view>

namespace spinwatch::text {

// True when `bytes` is well-formed UTF-8 as RFC 3629 defines it: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF and no sequence cut off
// at the end. A byte-order mark is an ordinary character here.
bool is_valid_utf8(std::string_view bytes);

}  // namespace spinwatch::text
