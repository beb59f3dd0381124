#pragma once
// Pieces of JSON text as json.dumps(..., ensure_ascii=False) writes them.
#include <string>
#include <string_view>

namespace spinwatch::lang::lib {

// A float: its repr, or NaN, Infinity, -Infinity.
std::string json_float(double value);

}  // namespace spinwatch::lang::lib
