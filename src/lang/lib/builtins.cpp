// The builtin functions.
#include "lang/lib/builtins.h"

#include <cmath>

#include <fmt/format.h>

#include "lang/arithmetic.h"
#include "lang/comparison.h"
#include "lang/error.h"
#include "lang/heap.h"
#include "lang/iteration.h"
#include "lang/lib/arguments.h"
#include "lang/lib/bytes_methods.h"
#include "lang/lib/codecs.h"
#include "lang/lib/dict_methods.h"
#include "lang/lib/format_spec.h"
#include "lang/lib/iterators.h"
#include "lang/lib/json_value.h"
#include "lang/lib/list_methods.h"
#include "lang/lib/numbers.h"
#include "lang/lib/value_format.h"
#include "lang/objects.h"
#include "lang/text_form.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// The text of a str or bytes argument to int() or float(); bytes must be
// ASCII (the digits of other scripts count only in str). Reading it counts
// a step per character, as str methods do: the text may be megabytes long.
std::optional<std::string_view> number_text(const Value& x) {
  // The cost is charged ahead of the scan below and of the caller's parsing. x has to be a str or
  // bytes, which the callers check first.
  charge_work((x.is_str() ? x.as_str().size() : x.as_bytes().size()) * WORK_BYTES_PER_STEP);
  // The view borrows the text held by x, so it must not be used after x is gone.
  if (x.is_str()) return std::string_view(x.as_str());
  // A byte from 0x80 on ends in nullopt, which the callers report with the same ValueError as a
  // failed parse.
  for (char ch : x.as_bytes())
    if (static_cast<unsigned char>(ch) >= 0x80) return std::nullopt;
  return std::string_view(x.as_bytes());
}

// repr() of an argument quoted in a message, cut as CPython cuts it.
std::string quoted(const Value& v) {
  std::string text = repr(v);
  // The limit counts code points, so byte_offset() turns it into a byte index; a cut at byte 200
  // could split a multi-byte character.
  if (text::code_point_count(text) > 200) text = text.substr(0, text::byte_offset(text, 200));
  return text;
}

// x cannot be named, so int(base=10) arrives with a null a[0] and is told that the string is
// missing, while int() gives 0. With a base the argument has to be text; without one its kind
// picks the conversion.
Value int_builtin(CallContext&, Args& args) {
  auto a = keyword_arguments(args, {.name = "int", .names = {"x", "base"}, .positional_only = 1});
  if (!a[0]) {
    if (a[1]) type_error("int() missing string argument");
    return Value::integer(0);
  }
  const Value& x = *a[0];
  if (a[1]) {
    // The order of the checks decides the error when several things are wrong: base must be an
    // integer, then x must be text, then base must be in range. int(5, 99) therefore complains
    // about the non-string, not about the base.
    std::int64_t base = integer_argument(*a[1]);
    if (!x.is_str() && !x.is_bytes())
      type_error("int() can't convert non-string with explicit base");
    // Checked while base is still 64 bits wide; the cast to int below could otherwise turn a huge
    // base into a small one.
    if (base != 0 && (base < 2 || base > 36))
      value_error("int() base must be >= 2 and <= 36, or 0");
    auto text = number_text(x);
    // Both failures end as nullopt: non-ASCII bytes do not reach the parser, and text that is no
    // number in this base is refused by it.
    auto parsed = text ? parse_int_text(*text, static_cast<int>(base)) : std::nullopt;
    if (!parsed)
      value_error(fmt::format("invalid literal for int() with base {}: {}", base, quoted(x)));
    return Value::integer(*parsed);
  }
  switch (x.kind()) {
    case Kind::integer:
      return x;
    case Kind::boolean:
      // Rebuilt as an integer, so int(True) is 1 and not True.
      return Value::integer(x.as_int());
    case Kind::floating:
      return Value::integer(float_to_int(x.as_float()));
    case Kind::str:
    case Kind::bytes: {
      // The same path as with an explicit base, with 10 fixed: int('ff') fails here, while
      // int('ff', 16) gives 255 above.
      auto text = number_text(x);
      auto parsed = text ? parse_int_text(*text, 10) : std::nullopt;
      if (!parsed)
        value_error(fmt::format("invalid literal for int() with base 10: {}", quoted(x)));
      return Value::integer(*parsed);
    }
    default:
      type_error(fmt::format(
          "int() argument must be a string, a bytes-like object or a real number, not '{}'",
          type_name(x)));
  }
}

// Takes its argument by position only. No argument gives 0.0, a float comes back as it is, and
// text passes through number_text() as in int().
Value float_builtin(CallContext&, Args& args) {
  auto a = positional_arguments(args, "float", 0, 1);
  if (!a[0]) return Value::floating(0.0);
  const Value& x = *a[0];
  if (x.is_float()) return x;
  // A double holds integers exactly up to 2**53, so a larger one may lose its last digits.
  if (x.is_integral()) return Value::floating(static_cast<double>(x.as_int()));
  if (x.is_str() || x.is_bytes()) {
    auto text = number_text(x);
    auto parsed = text ? parse_float_text(*text) : std::nullopt;
    if (!parsed) value_error(fmt::format("could not convert string to float: {}", quoted(x)));
    return Value::floating(*parsed);
  }
  type_error(
      fmt::format("float() argument must be a string or a real number, not '{}'", type_name(x)));
}

// Has two modes. With just an object it gives that object's text form; once encoding or errors is
// given, it decodes and accepts bytes alone. So str(b'ab') is the printed form of the bytes, and
// str(b'ab', 'ascii') is 'ab'.
Value str_builtin(CallContext&, Args& args) {
  auto a = keyword_arguments(args, {.name = "str", .names = {"object", "encoding", "errors"}});
  if (!a[0]) return Value::str("");
  if (!a[1] && !a[2]) return a[0]->is_str() ? *a[0] : Value::str(str(*a[0]));
  if (!a[0]->is_bytes()) {
    if (a[0]->is_str()) type_error("decoding str is not supported");
    type_error(
        fmt::format("decoding to str: need a bytes-like object, {} found", type_name(*a[0])));
  }
  // A parameter not given is null and takes the fallback. None is a given value that is not a str,
  // so it is refused.
  auto text_arg = [](const Value* v, const char* what, const char* fallback) -> std::string {
    if (!v) return fallback;
    if (!v->is_str())
      type_error(fmt::format("str() argument '{}' must be str, not {}", what, type_name(*v)));
    return v->as_str();
  };
  return Value::str(decode_bytes(a[0]->as_bytes(), text_arg(a[1], "encoding", "utf-8"),
                                 text_arg(a[2], "errors", "strict")));
}

Value abs_builtin(CallContext&, Args& args) {
  const Value& x = expect_one_argument(args, "abs");
  if (x.is_float()) return Value::floating(std::fabs(x.as_float()));
  // The sign change is left to negate(), because a bare minus on the lowest 64-bit integer is
  // undefined in C++.
  if (x.is_integral())
    return x.as_int() < 0 ? negate(Value::integer(x.as_int())) : Value::integer(x.as_int());
  type_error(fmt::format("bad operand type for abs(): '{}'", type_name(x)));
}

Value divmod_builtin(CallContext&, Args& args) {
  auto a = positional_arguments(args, "divmod", 2, 2);
  const Value& x = *a[0];
  const Value& y = *a[1];
  if (!x.is_number() || !y.is_number())
    type_error(fmt::format("unsupported operand type(s) for divmod(): '{}' and '{}'", type_name(x),
                           type_name(y)));
  // A zero divisor with a float on either side is stopped here, so that the message names
  // divmod(); -0.0 equals 0.0 and is caught too. Two integers go on to binary() even when the
  // divisor is 0.
  if ((x.is_float() || y.is_float()) && y.as_float() == 0.0)
    raise(ErrorKind::zero_division_error, "float divmod()");
  return Value::tuple({binary(BinaryOp::floordiv, x, y), binary(BinaryOp::mod, x, y)});
}

// Without ndigits the result is an integer, even for a float; with it, a float stays a float. None
// counts as not given, so round(2.5, None) is the integer 2, by rounding half to even.
Value round_builtin(CallContext&, Args& args) {
  auto a =
      keyword_arguments(args, {.name = "round", .names = {"number", "ndigits"}, .required = 1});
  const Value& x = *a[0];
  bool with_digits = a[1] && !a[1]->is_none();
  if (!x.is_number())
    type_error(fmt::format("type {} doesn't define __round__ method", type_name(x)));
  // Converted before the kinds of x part ways, so a bad ndigits fails for an int as well as for a
  // float.
  std::int64_t ndigits = with_digits ? integer_argument(*a[1]) : 0;
  if (x.is_integral())
    return Value::integer(with_digits ? round_int(x.as_int(), ndigits) : x.as_int());
  if (!with_digits) return Value::integer(float_to_int(round_half_even(x.as_float())));
  return Value::floating(round_float(x.as_float(), ndigits));
}

// The ranges fail in different ways: 2**31 is an OverflowError, while -1 and 0x110000 are
// ValueErrors from the range check and 0xD800 is one from the surrogate check. What is left has a
// UTF-8 form for append_utf8().
Value chr_builtin(CallContext&, Args& args) {
  std::int64_t code = integer_argument(expect_one_argument(args, "chr"));
  if (code < INT32_MIN || code > INT32_MAX)  // CPython converts to a C int first
    raise(ErrorKind::overflow_error, "Python int too large to convert to C int");
  if (code < 0 || code > 0x10FFFF) value_error("chr() arg not in range(0x110000)");
  // Text is UTF-8 here, which has no room for a lone surrogate.
  if (code >= 0xD800 && code <= 0xDFFF)
    value_error("chr() arg is a surrogate, which text cannot hold");
  std::string out;
  text::append_utf8(out, static_cast<char32_t>(code));
  return Value::str(std::move(out));
}

Value ord_builtin(CallContext&, Args& args) {
  const Value& c = expect_one_argument(args, "ord");
  if (c.is_str()) {
    const std::string& text = c.as_str();
    // Counted in code points, not bytes: 'é' takes two bytes but is one character, and gives 233.
    std::size_t length = text::code_point_count(text);
    if (length != 1)
      type_error(fmt::format("ord() expected a character, but string of length {} found", length));
    std::size_t pos = 0;
    return Value::integer(text::next_code_point(text, pos));
  }
  if (c.is_bytes()) {
    if (c.as_bytes().size() != 1)
      type_error(fmt::format("ord() expected a character, but string of length {} found",
                             c.as_bytes().size()));
    // Without the cast a byte such as 0xE9 could come out negative where char is signed, instead
    // of as 233.
    return Value::integer(static_cast<unsigned char>(c.as_bytes()[0]));
  }
  type_error(fmt::format("ord() expected string of length 1, but {} found", type_name(c)));
}

// Serves hex() and oct(). The sign goes before the prefix, so hex(-16) is '-0x10'; this relies on
// integer_digits() giving the digits without a sign.
Value radix_builtin(Args& args, const char* name, int base, const char* prefix) {
  std::int64_t v = integer_argument(expect_one_argument(args, name));
  return Value::str((v < 0 ? "-" : "") + std::string(prefix) + integer_digits(v, base));
}

Value range_builtin(CallContext&, Args& args) {
  auto a = positional_arguments(args, "range", 1, 3);
  // A lone argument is the stop, not the start: range(5) runs from 0 up to 5 in steps of 1.
  if (!a[1]) return Value::range(0, integer_argument(*a[0]), 1);
  std::int64_t start = integer_argument(*a[0]);  // in order, as CPython checks them
  std::int64_t stop = integer_argument(*a[1]);
  std::int64_t step = a[2] ? integer_argument(*a[2]) : 1;
  // Tested after the conversions, so a start or stop that is no integer is reported ahead of a
  // zero step.
  if (step == 0) value_error("range() arg 3 must not be zero");
  return Value::range(start, stop, step);
}

// Serves max() and min(): walks the items once and keeps the best one together with its key. The
// comparison is strict, so the first of several equal items wins: max(1, True) asks True > 1,
// which is false, and returns 1.
Value extreme(CallContext& ctx, Args& args, bool want_max) {
  const char* name = want_max ? "max" : "min";
  // Both point into args.keywords, so args must not change until the walk is over. Null means that
  // the keyword was not given.
  const Value* key = nullptr;
  const Value* fallback = nullptr;
  for (const auto& [k, v] : args.keywords) {
    if (k == "key")
      key = &v;
    else if (k == "default")
      fallback = &v;
    else
      type_error(fmt::format("'{}' is an invalid keyword argument for {}()", k, name));
  }
  if (args.positional.empty())
    type_error(fmt::format("{} expected at least 1 argument, got 0", name));
  // key=None is the same as no key. default=None is a real default, though, and is what an empty
  // iterable then returns.
  if (key && key->is_none()) key = nullptr;
  if (args.positional.size() > 1 && fallback)
    type_error(
        fmt::format("Cannot specify a default for {}() with multiple positional arguments", name));
  // One iterable is walked lazily (max(range(10**9)) need not be a list).
  Ref<Iterator> it =
      iterate(args.positional.size() == 1 ? args.positional[0] : Value::tuple(args.positional));
  Value item, best, best_key;
  // Tells whether best and best_key hold anything yet; the test of it below keeps the first item
  // from being compared with an empty key.
  bool any = false;
  while (it->next(ctx, item)) {
    ctx.step();
    Value k = item;
    // Without a key function the item is its own key. With one, the function is called once for an
    // item, and the winner's result stays in best_key for later comparisons.
    if (key) {
      Args call;
      call.positional.push_back(item);
      k = ctx.call(*key, std::move(call));
    }
    // CPython asks item > best (max) or item < best (min), which shows in
    // the message when the two do not order.
    if (!any || compare_op(want_max ? CompareOp::gt : CompareOp::lt, k, best_key)) {
      best = item;
      best_key = std::move(k);
      any = true;
    }
  }
  // Only a lone iterable can be empty here, since several positional arguments are themselves the
  // items.
  if (!any) {
    if (fallback) return *fallback;
    value_error(fmt::format("{}() arg is an empty sequence", name));
  }
  return best;
}

// Folds the items onto the start value with the language's own +, so sum([[1], [2]], []) joins
// lists. An empty iterable gives the start value, or 0 without one.
Value sum_builtin(CallContext& ctx, Args& args) {
  // Comes before keyword_arguments() because the wording differs; sum(start=1) ends here too.
  if (args.positional.empty()) type_error("sum() takes at least 1 positional argument (0 given)");
  auto a = keyword_arguments(
      args, {.name = "sum", .names = {"iterable", "start"}, .required = 1, .positional_only = 1});
  Value total = a[1] ? *a[1] : Value::integer(0);
  // Just the start value is tested. With the default start, a str among the items goes to binary()
  // as 0 + 'a'.
  if (total.is_str()) type_error("sum() can't sum strings [use ''.join(seq) instead]");
  if (total.is_bytes()) type_error("sum() can't sum bytes [use b''.join(seq) instead]");
  Ref<Iterator> it = iterate(*a[0]);
  Value item;
  while (it->next(ctx, item)) {
    ctx.step();
    total = binary(BinaryOp::add, total, item);
  }
  return total;
}

// dict(...) and dict.update(...): a mapping or an iterable of pairs.
Value dict_builtin(CallContext& ctx, Args& args) {
  if (args.positional.size() > 1)
    type_error(fmt::format("dict expected at most 1 argument, got {}", args.positional.size()));
  Value result = Value::dict({});
  // Fills the new dict in place from the same args, keywords included.
  update_dict(ctx, result, args);
  return result;
}

Value sorted_builtin(CallContext& ctx, Args& args) {
  if (args.positional.size() != 1)
    type_error(fmt::format("sorted expected 1 argument, got {}", args.positional.size()));
  const Value* key = nullptr;
  bool reverse = false;
  for (const auto& [k, v] : args.keywords) {
    // A key of None is passed on to sort_values() as it is, unlike in extreme(). reverse is read
    // as an integer, so reverse='x' is a TypeError and not a true flag.
    if (k == "key")
      key = &v;
    else if (k == "reverse")
      reverse = integer_argument(v) != 0;
    else
      type_error(fmt::format("'{}' is an invalid keyword argument for sort()", k));
  }
  // The sort works on this separate vector, so a list given as the argument keeps its order.
  std::vector<Value> items = to_vector(ctx, args.positional[0]);
  sort_values(ctx, items, key, reverse);
  return Value::list(std::move(items));
}

// Collects the items, reverses them and hands them to an iterator. The whole sequence is thus held
// at once, even for a range, and later changes to a list do not show. The switch rejects the kinds
// it does not list and picks the name passed to the iterator.
Value reversed_builtin(CallContext& ctx, Args& args) {
  const Value& seq = expect_one_argument(args, "reversed");
  const char* name = "reversed";
  switch (seq.kind()) {
    case Kind::list:
      name = "list_reverseiterator";
      break;
    case Kind::range:
      name = "range_iterator";
      break;
    case Kind::dict:
      name = "dict_reversekeyiterator";
      break;
    case Kind::view:
      name = seq.as_view().part() == DictView::Part::keys     ? "dict_reversekeyiterator"
             : seq.as_view().part() == DictView::Part::values ? "dict_reversevalueiterator"
                                                              : "dict_reverseitemiterator";
      break;
    case Kind::tuple:
    case Kind::str:
    case Kind::bytes:
      break;
    default:
      type_error(fmt::format("'{}' object is not reversible", type_name(seq)));
  }
  std::vector<Value> items = to_vector(ctx, seq);
  std::reverse(items.begin(), items.end());
  return values_iterator(std::move(items), name);
}

Value zip_builtin(CallContext&, Args& args) {
  bool strict = false;
  for (const auto& [k, v] : args.keywords) {
    if (k != "strict") type_error(fmt::format("'{}' is an invalid keyword argument for zip()", k));
    // The truth of the value counts, so strict=1 works; reverse in sorted_builtin() is stricter.
    strict = truthy(v);
  }
  // The iterators are opened at the call, from left to right; pulling items from them is left to
  // zip_iterator(). zip() passes no sources at all.
  std::vector<Ref<Iterator>> sources;
  for (const Value& v : args.positional) sources.push_back(iterate(v));
  return zip_iterator(std::move(sources), strict);
}

Value map_builtin(CallContext&, Args& args) {
  if (!args.keywords.empty()) type_error("map() takes no keyword arguments");
  if (args.positional.size() < 2) type_error("map() must have at least two arguments.");
  std::vector<Ref<Iterator>> sources;
  // Index 0 is the function, which is neither called nor tested here, so map(f, a, b) opens two
  // sources.
  for (std::size_t i = 1; i < args.positional.size(); ++i)
    sources.push_back(iterate(args.positional[i]));
  return map_iterator(args.positional[0], std::move(sources));
}

// Stops at the first item that settles the answer: all([1, 0, 2]) returns False at the 0 and does
// not pull the 2. If no item does, the answer is want_all, so an empty iterable gives True for
// all() and False for any().
Value truth_over(CallContext& ctx, Args& args, bool want_all) {
  const Value& iterable = expect_one_argument(args, want_all ? "all" : "any");
  Ref<Iterator> it = iterate(iterable);
  Value item;
  while (it->next(ctx, item)) {
    ctx.step();
    if (truthy(item) != want_all) return Value::boolean(!want_all);
  }
  return Value::boolean(want_all);
}

Value all_builtin(CallContext& ctx, Args& args) { return truth_over(ctx, args, true); }

Value any_builtin(CallContext& ctx, Args& args) { return truth_over(ctx, args, false); }

Value bool_builtin(CallContext&, Args& args) {
  auto a = positional_arguments(args, "bool", 0, 1);
  // The null test comes first, so bool() is False without a dereference.
  return Value::boolean(a[0] && truthy(*a[0]));
}

Value enumerate_builtin(CallContext&, Args& args) {
  auto a = keyword_arguments(
      args,
      {.name = "enumerate", .names = {"iterable", "start"}, .required = 1, .show_position = false});
  return enumerate_iterator(iterate(*a[0]), a[1] ? integer_argument(*a[1]) : 0);
}

Value filter_builtin(CallContext&, Args& args) {
  auto a = positional_arguments(args, "filter", 2, 2);
  return filter_iterator(*a[0], iterate(*a[1]));
}

Value format_builtin(CallContext&, Args& args) {
  auto a = positional_arguments(args, "format", 1, 2);
  if (a[1] && !a[1]->is_str())
    type_error(fmt::format("format() argument 2 must be str, not {}", type_name(*a[1])));
  // A spec that is not given is the same as an empty one.
  return Value::str(format_value(*a[0], a[1] ? a[1]->as_str() : ""));
}

Value hex_builtin(CallContext&, Args& args) { return radix_builtin(args, "hex", 16, "0x"); }

Value oct_builtin(CallContext&, Args& args) { return radix_builtin(args, "oct", 8, "0o"); }

// Not one of Python's own builtins: gives the argument's JSON text as a str.
Value json_builtin(CallContext& ctx, Args& args) {
  return Value::str(json_text(ctx, expect_one_argument(args, "json")));
}

Value len_builtin(CallContext&, Args& args) {
  return Value::integer(length(expect_one_argument(args, "len")));
}

Value list_builtin(CallContext& ctx, Args& args) {
  auto a = positional_arguments(args, "list", 0, 1);
  return Value::list(a[0] ? to_vector(ctx, *a[0]) : std::vector<Value>{});
}

Value tuple_builtin(CallContext& ctx, Args& args) {
  auto a = positional_arguments(args, "tuple", 0, 1);
  // A tuple cannot change, so the argument itself can serve as the result; list_builtin() builds a
  // new list even from a list.
  if (a[0] && a[0]->is_tuple()) return *a[0];
  return Value::tuple(a[0] ? to_vector(ctx, *a[0]) : std::vector<Value>{});
}

Value max_builtin(CallContext& ctx, Args& args) { return extreme(ctx, args, true); }

Value min_builtin(CallContext& ctx, Args& args) { return extreme(ctx, args, false); }

Value repr_builtin(CallContext&, Args& args) {
  return Value::str(repr(expect_one_argument(args, "repr")));
}

}  // namespace

// The table is static, so the span stays valid after the return. A new entry goes in at its place
// by name, to keep the order that the header promises.
std::span<const BuiltinEntry> builtins() {
  static constexpr BuiltinEntry kTable[] = {
      {"abs", abs_builtin},       {"all", all_builtin},
      {"any", any_builtin},       {"bool", bool_builtin},
      {"chr", chr_builtin},       {"dict", dict_builtin},
      {"divmod", divmod_builtin}, {"enumerate", enumerate_builtin},
      {"filter", filter_builtin}, {"float", float_builtin},
      {"format", format_builtin}, {"hex", hex_builtin},
      {"int", int_builtin},       {"json", json_builtin},
      {"len", len_builtin},       {"list", list_builtin},
      {"map", map_builtin},       {"max", max_builtin},
      {"min", min_builtin},       {"oct", oct_builtin},
      {"ord", ord_builtin},       {"range", range_builtin},
      {"repr", repr_builtin},     {"reversed", reversed_builtin},
      {"round", round_builtin},   {"sorted", sorted_builtin},
      {"str", str_builtin},       {"sum", sum_builtin},
      {"tuple", tuple_builtin},   {"zip", zip_builtin},
  };
  return kTable;
}

}  // namespace spinwatch::lang::lib
