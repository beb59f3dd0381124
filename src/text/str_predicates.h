#pragma once
// The is...() tests of CPython 3.11's str over UTF-8 text (valid UTF-8).
// Each is false for the empty text, except is_printable and is_ascii.
#include <string_view>

namespace spinwatch::text {

bool is_alnum(std::string_view text);
bool is_alpha(std::string_view text);
bool is_ascii(std::string_view text);
bool is_decimal(std::string_view text);
bool is_digit(std::string_view text);
bool is_identifier(std::string_view text);
bool is_lower(std::string_view text);
bool is_numeric(std::string_view text);
bool is_printable(std::string_view text);
bool is_space(std::string_view text);
bool is_title(std::string_view text);
bool is_upper(std::string_view text);

}  // namespace spinwatch::text
