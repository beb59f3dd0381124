#pragma once
// Floats as text, digit for digit as CPython writes them. The digits come
// from std::to_chars, which rounds correctly (shortest round-trip digits, or
// a fixed count rounded half-to-even on the exact binary value); the layout
// of those digits (point, zeros, exponent) follows CPython's rules.
#include <string>

namespace spinwatch::lang {

struct FloatStyle {
  // 'e' 'f' 'g' (or upper case), or 'r' for the shortest digits that read
  // back, with the exponent from 1e16 and below 1e-4.
  char type = 'r';
  int precision = 0;
  bool alternate = false;    // '#': keep the point and trailing zeros
  bool add_dot_0 = false;    // an integral result gets ".0" (repr, or no type)
  bool no_neg_zero = false;  // 'z': a result that shows as zero loses its '-'
};

// The text of `value` with a leading '-' when negative; "inf", "nan" (upper
// case for E F G), never a sign on nan.
std::string float_text(double value, const FloatStyle& style);

// repr() and str() of a float, as CPython writes them: '0.1', '1e+16', '-0.0',
// 'inf', 'nan'.
std::string float_repr(double value);

}  // namespace spinwatch::lang
