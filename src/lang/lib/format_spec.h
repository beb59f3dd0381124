#pragma once
// The format-spec mini-language, one core for format(), str.format and '%':
//   [[fill]align][sign][z][#][0][width][grouping][.precision][type]
// Failures are ValueError/OverflowError with CPython's messages.
#include <cstdint>
#include <string>
#include <string_view>

namespace spinwatch::lang::lib {

struct FormatSpec {
  std::string fill = " ";  // one code point
  char align = 0;          // '<' '>' '^' '='
  char sign = 0;           // '+' '-' ' '
  bool no_neg_zero = false;
  bool alternate = false;
  std::int64_t width = -1;
  char grouping = 0;   // ',' or '_'
  int group_size = 3;  // 4 for '_' with b o x X
  std::int64_t precision = -1;
  char32_t type = 0;
};

// Reads a spec. `type_name` names the formatted value's type in messages;
// `default_align` is '<' for text and '>' for numbers (it decides what a
// leading '0' means); text has the default type 's'.
FormatSpec parse_format_spec(std::string_view text, std::string_view type_name, char default_align,
                             char32_t default_type = 0);

// format(value, spec) for the three formattable kinds. `type_name` lets bool
// share the integer path ("bool" in messages).
std::string format_str(std::string_view text, std::string_view spec);
std::string format_int(std::int64_t value, std::string_view spec,
                       std::string_view type_name = "int");
std::string format_float(double value, std::string_view spec);

// The same on a parsed spec (its defaults already resolved).
std::string format_str(std::string_view text, const FormatSpec& spec);
std::string format_int(std::int64_t value, const FormatSpec& spec,
                       std::string_view type_name = "int");
std::string format_float(double value, const FormatSpec& spec,
                         std::string_view type_name = "float");

// Whether `type` is one of the float presentation types e E f F g G.
bool is_float_type(char32_t type);

// The one character of code point `code`, as '%c' and the 'c' type give it.
// OverflowError outside range(0x110000); ValueError for a surrogate, which
// UTF-8 text cannot hold.
std::string character_of(std::int64_t code);

// Digits of |value| in base 2, 8, 10 or 16 (lower case).
std::string integer_digits(std::int64_t value, int base);

// The digits of |value| for an integer presentation type (b o x X, anything
// else decimal), and its base prefix ("0x", ...) when `alternate` asks for it.
struct IntegerText {
  std::string prefix;
  std::string digits;
};
IntegerText integer_text(std::int64_t value, char type, bool alternate);

// Pads `text` to `width` code points with `fill` ('<' left, '>' right, '^'
// centred with the extra fill on the right).
std::string pad(std::string_view text, std::int64_t width, char align, std::string_view fill);

}  // namespace spinwatch::lang::lib
