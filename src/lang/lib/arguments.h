#pragma once
// Checking the arguments of a builtin or method call, with CPython's
// messages. CPython words these errors in a few styles, depending on how each
// function is declared; each helper here is one style.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lang/native.h"
#include "lang/value.h"

namespace spinwatch::lang::lib {

// "str.upper() takes no arguments (1 given)"
void expect_no_arguments(const Args& args, std::string_view qualified_name);

// "len() takes exactly one argument (2 given)"
const Value& expect_one_argument(const Args& args, std::string_view qualified_name);

// Positional-only: "center expected at least 1 argument, got 0", "divmod
// expected 2 arguments, got 1", "center() takes no keyword arguments".
// The result has `max` entries, null for those not given.
std::vector<const Value*> positional_arguments(const Args& args, std::string_view name,
                                               std::size_t min, std::size_t max);

// Positional or keyword: "split() takes at most 2 arguments (3 given)",
// "'x' is an invalid keyword argument for split()", "argument for split()
// given by name ('sep') and position (1)", "round() missing required
// argument 'number' (pos 1)". The first `positional_only` parameters cannot
// be named; parameters from `keyword_only` on cannot be given by position.
struct Parameters {
  std::string_view name;
  std::initializer_list<std::string_view> names;
  std::size_t required = 0;
  std::size_t positional_only = 0;
  std::size_t keyword_only = SIZE_MAX;  // index of the first keyword-only one
  // "takes at least 1 argument (0 given)" (old style) instead of the
  // "missing required argument" message.
  bool old_style_minimum = false;
  // "(pos 1)" after the name of a missing argument.
  bool show_position = true;
  // The name in "str.find() takes no keyword arguments", when it differs.
  std::string_view qualified_name = {};
};
std::vector<const Value*> keyword_arguments(const Args& args, const Parameters& parameters);

// An int (or bool) argument; "'float' object cannot be interpreted as an
// integer" otherwise.
std::int64_t integer_argument(const Value& v);

// An optional integer where None means absent (slice bounds of find()).
bool optional_integer(const Value* v, std::int64_t& out);

}  // namespace spinwatch::lang::lib
