#pragma once

#include <string>
#include <string_view>

namespace spinwatch::text {

// Decodes every HTML character reference in UTF-8 text, as HTML5 defines them
// and exactly as Python's html.unescape does:
// - named references ("&amp;", "&NotEqualTilde;"); the legacy names that HTML5
//   accepts without a ";" ("&amp", "&copy") also match bare, longest name
//   first, so "&notin" is "¬in" while "&notin;" is "∉";
// - decimal and hexadecimal references ("&#233;", "&#xE9;", ";" optional);
//   zero, surrogates and values above U+10FFFF give U+FFFD, 0x80..0x9F are read
//   as windows-1252, and other control and non-character code points vanish.
// Anything that is not a reference stays as it is.
std::string html_unescape(std::string_view text);

}  // namespace spinwatch::text
