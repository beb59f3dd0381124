/*
 * Checks the arguments of a call against what a built-in function accepts, and raises a TypeError
 * worded for the case when they do not fit. The two functions that return lists lay the arguments
 * out by parameter, with a null pointer where one was left out, so callers can index without
 * checking the size. Results point into the caller's Args and must not outlive it. The last two
 * functions turn single values into integers.
 */
#include "lang/lib/arguments.h"

#include <fmt/format.h>

#include "lang/error.h"

namespace spinwatch::lang::lib {
namespace {

std::string plural(std::size_t n, std::string_view word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

}  // namespace

void expect_no_arguments(const Args& args, std::string_view qualified_name) {
  if (!args.keywords.empty())
    type_error(fmt::format("{}() takes no keyword arguments", qualified_name));
  if (!args.positional.empty())
    type_error(
        fmt::format("{}() takes no arguments ({} given)", qualified_name, args.positional.size()));
}

// The returned reference points into args, so it is valid only as long as args is.
const Value& expect_one_argument(const Args& args, std::string_view qualified_name) {
  if (!args.keywords.empty())
    type_error(fmt::format("{}() takes no keyword arguments", qualified_name));
  if (args.positional.size() != 1)
    type_error(fmt::format("{}() takes exactly one argument ({} given)", qualified_name,
                           args.positional.size()));
  return args.positional[0];
}

std::vector<const Value*> positional_arguments(const Args& args, std::string_view name,
                                               std::size_t min, std::size_t max) {
  if (!args.keywords.empty()) type_error(fmt::format("{}() takes no keyword arguments", name));
  std::size_t n = args.positional.size();
  if (n < min || n > max) {
    if (min == max)
      type_error(fmt::format("{} expected {}, got {}", name, plural(min, "argument"), n));
    if (n < min)
      type_error(fmt::format("{} expected at least {}, got {}", name, plural(min, "argument"), n));
    type_error(fmt::format("{} expected at most {}, got {}", name, plural(max, "argument"), n));
  }
  // The result has max entries however many were given: with max 3 and one argument it holds that
  // argument and two nulls.
  std::vector<const Value*> out(max, nullptr);
  for (std::size_t i = 0; i < n; ++i) out[i] = &args.positional[i];
  return out;
}

// Works in a fixed order: positional arguments fill the slots from the left, keywords fill slots
// by name, and only then are the required ones checked, since either way of passing can satisfy
// them.
std::vector<const Value*> keyword_arguments(const Args& args, const Parameters& p) {
  std::vector<std::string_view> names(p.names);
  if (!args.keywords.empty() && p.positional_only >= names.size())
    type_error(fmt::format("{}() takes no keyword arguments",
                           p.qualified_name.empty() ? p.name : p.qualified_name));
  // keyword_only is the index of the first parameter that cannot be given by position. A value
  // beyond the list means there is none, and the minimum keeps n within the slots.
  std::size_t positional_max = std::min(p.keyword_only, names.size());
  std::size_t n = args.positional.size();
  if (n > positional_max) {
    if (positional_max == 0) type_error(fmt::format("{}() takes no positional arguments", p.name));
    type_error(fmt::format("{}() takes at most {} ({} given)", p.name,
                           plural(positional_max, "argument"), n + args.keywords.size()));
  }
  std::vector<const Value*> out(names.size(), nullptr);
  for (std::size_t i = 0; i < n; ++i) out[i] = &args.positional[i];
  for (const auto& [key, value] : args.keywords) {
    // A positional-only parameter is passed over even if its name matches, so using that name ends
    // in the same error as an unknown one.
    std::size_t i = 0;
    while (i < names.size() && (names[i] != key || i < p.positional_only)) ++i;
    if (i == names.size())
      type_error(fmt::format("'{}' is an invalid keyword argument for {}()", key, p.name));
    // The slot is already filled. For parameters a and b, a call with (1, a=2) finds slot 0 taken
    // and reports position 1.
    if (out[i])
      type_error(fmt::format("argument for {}() given by name ('{}') and position ({})", p.name,
                             key, i + 1));
    out[i] = &value;
  }
  // The required parameters are the first ones in the list, and the leftmost missing one decides
  // the error.
  for (std::size_t i = 0; i < p.required; ++i) {
    if (out[i]) continue;
    if (p.old_style_minimum)
      type_error(fmt::format("{}() takes at least {} ({} given)", p.name,
                             plural(p.required, "argument"), n));
    if (!p.show_position)
      type_error(fmt::format("{}() missing required argument '{}'", p.name, names[i]));
    type_error(
        fmt::format("{}() missing required argument '{}' (pos {})", p.name, names[i], i + 1));
  }
  return out;
}

std::int64_t integer_argument(const Value& v) {
  if (!v.is_integral())
    type_error(fmt::format("'{}' object cannot be interpreted as an integer", type_name(v)));
  return v.as_int();
}

// Returns false for a missing argument or None and leaves out untouched, so the caller can put its
// default there beforehand.
bool optional_integer(const Value* v, std::int64_t& out) {
  if (!v || v->is_none()) return false;
  if (!v->is_integral())
    type_error("slice indices must be integers or None or have an __index__ method");
  out = v->as_int();
  return true;
}

}  // namespace spinwatch::lang::lib
