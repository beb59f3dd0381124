#pragma once
// Case mapping of UTF-8 text as CPython 3.11's str methods do it: full
// mappings ('ß'.upper() is 'SS'), capital sigma lower-cased to final sigma at
// the end of a cased word, title() by cased runs (not word breaks). The
// comment reader's names and the template language share these. The text
// must be valid UTF-8.
#include <string>
#include <string_view>

namespace spinwatch::text {

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
std::string to_title(std::string_view text);
std::string capitalize(std::string_view text);
std::string swap_case(std::string_view text);
std::string casefold(std::string_view text);

// Appends the full mapping of one code point, without context.
void append_lower(std::string& out, char32_t c);
void append_upper(std::string& out, char32_t c);
void append_title(std::string& out, char32_t c);
void append_casefold(std::string& out, char32_t c);

}  // namespace spinwatch::text
