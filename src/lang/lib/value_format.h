#pragma once
// Formatting of language values: format(value, spec), str.format and the
// printf-style '%' of str, on top of the value-free cores (format_spec.h,
// format_fields.h, printf_format.h).
#include <string>
#include <string_view>
#include <vector>

#include "lang/native.h"
#include "lang/value.h"

namespace spinwatch::lang::lib {

// format(value, spec): str, int, bool and float by the mini-language; any
// other value only with an empty spec (as str()).
std::string format_value(const Value& value, std::string_view spec);

// ascii(value): repr() with non-ASCII characters as \x, \u or \U escapes.
std::string ascii_text(const Value& value);

// format_text.format(*positional, **keywords).
std::string format_with_fields(CallContext& ctx, std::string_view format_text, const Args& args);

// format_text % args.
std::string percent_format(std::string_view format_text, const Value& args);

}  // namespace spinwatch::lang::lib
