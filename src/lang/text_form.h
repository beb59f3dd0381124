#pragma once

#include <string>
#include <string_view>

#include "lang/value.h"

namespace spinwatch::lang {

// CPython's str() and repr() of a value. Floats in the shortest form that
// reads back; a container that holds itself shows as `[...]` / `{...}`.
// Nesting deeper than the repr limit raises RecursionError.
std::string str(const Value& v);
std::string repr(const Value& v);
// repr() of a str's text, with CPython's choice of quotes and escapes.
std::string str_repr(std::string_view utf8);
// repr() of bytes: b'...'.
std::string bytes_repr(std::string_view data);

}  // namespace spinwatch::lang
