#pragma once
// printf-style formatting ('%' on str), the pieces that need no values: a
// reader that walks the format one conversion at a time (the caller fetches
// arguments in between, so errors come in CPython's order) and the layout of
// a converted argument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spinwatch::lang::lib {

struct PrintfSpec {
  std::optional<std::string> key;  // %(key)s
  bool left = false;               // '-'
  bool plus = false;               // '+'
  bool space = false;              // ' '
  bool alternate = false;          // '#'
  bool zero = false;               // '0'
  std::int64_t width = -1;
  bool width_from_argument = false;  // '*'
  std::int64_t precision = -1;
  bool precision_from_argument = false;  // '.*'
  char32_t type = 0;
  std::size_t type_index = 0;  // code point index of the type, for messages
};

class PrintfReader {
 public:
  explicit PrintfReader(std::string_view format) : format_(format) {}

  // Literal text up to the next conversion (with "%%" as "%"); false at
  // the end of the format.
  bool next(std::string& literal, std::optional<PrintfSpec>& spec);

 private:
  PrintfSpec read_spec();
  std::string_view format_;
  std::size_t pos_ = 0;
  std::size_t index_ = 0;  // code points before pos_
};

// "unsupported format character 'q' (0x71) at index 1"
[[noreturn]] void unsupported_printf_type(const PrintfSpec& spec);

// The layout of one converted argument.
std::string printf_text(std::string_view text, const PrintfSpec& spec);
std::string printf_int(std::int64_t value, const PrintfSpec& spec);  // d i u o x X
std::string printf_float(double value, const PrintfSpec& spec);      // e E f F g G

}  // namespace spinwatch::lang::lib
