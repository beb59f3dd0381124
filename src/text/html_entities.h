#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace spinwatch::text {

// The HTML5 named character references, generated into html_entities.cpp by
// tools/gen_entities.py. Names are looked up as written after the "&": with the
// ";" for the full names, without it for the legacy names that HTML5 also
// accepts bare ("amp", "lt", "copy", ...).

// The UTF-8 text of the reference with this exact name, if there is one.
std::optional<std::string_view> find_named_reference(std::string_view name);

extern const std::size_t kNamedReferenceCount;
// Length of the longest name (with its ";"), and of the longest legacy name.
extern const std::size_t kLongestNamedReference;
extern const std::size_t kLongestLegacyNamedReference;

// What numeric references to 0x80..0x9F decode to (windows-1252, as HTML5 says).
extern const char32_t kWindows1252Replacements[32];

}  // namespace spinwatch::text
