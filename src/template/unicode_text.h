#pragma once

#include <cstddef>
#include <string_view>

namespace spinwatch::template_ {

// The few Unicode questions the scanner asks of UTF-8 text. Bytes that are not
// valid UTF-8 count as neither word characters nor whitespace.

// Does a word character (a letter or digit of any script, or `_`) start at `pos`?
bool word_char_at(std::string_view text, std::size_t pos);

// `text` without the whitespace (as the statement language counts it:
// Unicode spaces, tabs, line and paragraph separators) at either end.
std::string_view trim_whitespace(std::string_view text);

}  // namespace spinwatch::template_
