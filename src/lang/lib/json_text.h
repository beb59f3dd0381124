#pragma once
// Pieces of JSON text as json.dumps(..., ensure_ascii=False) writes them.
#include <string>
#include <string_view>

namespace spinwatch::lang::lib {

// A JSON string: quotes, \" \\ \n \r \t \b \f, other control characters as
// \u00XX; everything else as is.
void append_json_string(std::string& out, std::string_view text);

// A float: its repr, or NaN, Infinity, -Infinity.
std::string json_float(double value);

}  // namespace spinwatch::lang::lib
