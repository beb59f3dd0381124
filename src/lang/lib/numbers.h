#pragma once
// Conversions between text and numbers, and rounding, as int(), float() and
// round() do them in CPython, within 64-bit integers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace spinwatch::lang::lib {

// int(text, base) for base 0 or 2..36: surrounding whitespace, a sign, the
// 0x/0o/0b prefix (required for base 0, optional for its own base), single
// underscores between digits, decimal digits of any script. Nothing when the
// text is no such literal; OverflowError beyond 64 bits.
std::optional<std::int64_t> parse_int_text(std::string_view text, int base);

// float(text): decimal literals with underscores between digits, "inf",
// "infinity" and "nan" in any case with a sign, surrounding whitespace.
std::optional<double> parse_float_text(std::string_view text);

// round(x, ndigits) of a float: correctly rounded, halves to even on the
// exact binary value; OverflowError when the result is too large.
double round_float(double value, std::int64_t ndigits);

// round(x) of a float: the nearest integer, halves to even.
double round_half_even(double value);

// round(x, ndigits) of an int: unchanged for ndigits >= 0, else to a
// multiple of 10**-ndigits with halves to even.
std::int64_t round_int(std::int64_t value, std::int64_t ndigits);

// int(x) of a float: truncation, ValueError for nan, OverflowError for inf
// and for values beyond 64 bits.
std::int64_t float_to_int(double value);

}  // namespace spinwatch::lang::lib
