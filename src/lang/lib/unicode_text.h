#pragma once
// Case mapping and character classes of str, with CPython's definitions over
// ICU's Unicode data: full case mappings ('ß'.upper() is 'SS'), the final
// sigma rule, title() by cased runs (not word breaks), and the is...()
// tests that are false for the empty string.
#include <string>
#include <string_view>

namespace spinwatch::lang::lib {

std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
std::string to_title(std::string_view text);
std::string capitalize(std::string_view text);
std::string swap_case(std::string_view text);

bool is_alnum(std::string_view text);
bool is_alpha(std::string_view text);
bool is_digit(std::string_view text);
bool is_lower(std::string_view text);
bool is_space(std::string_view text);
bool is_title(std::string_view text);
bool is_upper(std::string_view text);

// One code point: whitespace as str.split() and strip() see it, and the line
// boundaries of splitlines().
bool is_space_char(char32_t c);
bool is_line_break(char32_t c);

// The value of a decimal digit of any script (int('٣') is 3), or -1.
int decimal_value(char32_t c);

}  // namespace spinwatch::lang::lib
