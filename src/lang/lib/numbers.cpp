#include "lang/lib/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#ifdef _LIBCPP_VERSION
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif
#endif

#include "lang/error.h"
#include "lang/heap.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// std::from_chars for a double, which libc++ (the macOS build's) lacks: there
// strtod_l reads the same text in the C locale, whatever locale a program
// that uses the library has set, and a result out of range leaves `value`
// alone as from_chars does. Callers give it text already checked to be a
// decimal number.
std::errc read_double(const char* first, const char* last, double& value) {
#ifdef _LIBCPP_VERSION
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string text(first, last);
  errno = 0;
  const double read = ::strtod_l(text.c_str(), nullptr, c_locale);
  if (errno == ERANGE) return std::errc::result_out_of_range;
  value = read;
  return {};
#else
  return std::from_chars(first, last, value).ec;
#endif
}

// Non-ASCII whitespace becomes ' ', decimal digits of any script become
// ASCII, other non-ASCII characters '?' (so that they fail the parse), then
// the ends are trimmed of ASCII whitespace: CPython's first step for int() and
// float() of a str. ASCII stays as it is, so U+001C..U+001F (whitespace to
// str.isspace()) are not trimmed and fail the parse, as in CPython.
std::string ascii_form(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = text::next_code_point(text, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (text::is_space_char(c)) {
      out += ' ';
    } else {
      int digit = text::decimal_value(c);
      out += digit >= 0 ? static_cast<char>('0' + digit) : '?';
    }
  }
  constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
  auto first = out.find_first_not_of(kAsciiSpace);
  // Text that is empty or only whitespace becomes empty, which both parsers reject for want of a
  // digit.
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(kAsciiSpace) - first + 1);
}

int digit_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
  // Above the highest base, 36, so the caller's `digit >= base` test rejects the character in any
  // base.
  return 99;
}

[[noreturn]] void too_large() {
  raise(ErrorKind::overflow_error, "int too large to fit in 64 bits");
}

}  // namespace

std::optional<std::int64_t> parse_int_text(std::string_view text, int base) {
  if (base != 0 && (base < 2 || base > 36))
    raise(ErrorKind::value_error, "int() base must be >= 2 and <= 36, or 0");
  std::string s = ascii_form(text);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  bool prefixed = false;
  if (pos + 1 < s.size() && s[pos] == '0') {
    char p = static_cast<char>(std::tolower(static_cast<unsigned char>(s[pos + 1])));
    int prefix_base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
    // A prefix counts only if it agrees with the base. In base 16 "0b1" is no binary literal: it
    // stays as the digits 0, b, 1 and gives 177.
    if (prefix_base != 0 && (base == 0 || base == prefix_base)) {
      base = prefix_base;
      pos += 2;
      prefixed = true;
    }
  }
  bool only_zeros_allowed = false;
  // The base is still 0 only when no prefix was found.
  if (base == 0) {
    base = 10;
    // "010" is no literal in base 0; "0", "00" and "0_0" are.
    only_zeros_allowed = pos < s.size() && s[pos] == '0';
  }
  // One underscore may follow a prefix, as in "0x_1f". The loop would refuse it, since no digit
  // has been seen yet.
  if (prefixed && pos < s.size() && s[pos] == '_') ++pos;
  std::uint64_t magnitude = 0;
  bool any_digit = false, overflow = false;
  for (; pos < s.size(); ++pos) {
    if (s[pos] == '_') {
      // An underscore needs a digit before it and may not be last or doubled; the next round
      // checks that what follows is a digit.
      if (!any_digit || pos + 1 >= s.size() || s[pos + 1] == '_') return std::nullopt;
      continue;
    }
    int digit = digit_value(s[pos]);
    if (digit >= base) return std::nullopt;
    if (only_zeros_allowed && digit != 0) return std::nullopt;
    any_digit = true;
    // Tests for room before multiplying, so the magnitude never wraps. Overflow is only noted,
    // because a bad character further on must still make the text "not an integer" rather than
    // "too large".
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) /
                        static_cast<unsigned>(base))
      overflow = true;
    else
      magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (!any_digit) return std::nullopt;
  // Negative numbers reach one further: 9223372036854775808 is accepted only with a minus sign.
  std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (overflow || magnitude > limit) too_large();
  // The negation is done unsigned, where it is well defined even for the magnitude 2^63; negating
  // that as a signed value would overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<double> parse_float_text(std::string_view text) {
  std::string s = ascii_form(text);
  std::string plain;  // without underscores, which must sit between digits
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '_') {
      plain += s[i];
      continue;
    }
    bool between = i > 0 && i + 1 < s.size() &&
                   std::isdigit(static_cast<unsigned char>(s[i - 1])) &&
                   std::isdigit(static_cast<unsigned char>(s[i + 1]));
    if (!between) return std::nullopt;
  }
  std::size_t pos = 0;
  bool negative = false;
  if (pos < plain.size() && (plain[pos] == '+' || plain[pos] == '-'))
    negative = plain[pos++] == '-';
  std::string rest;
  for (std::size_t i = pos; i < plain.size(); ++i)
    rest += static_cast<char>(std::tolower(static_cast<unsigned char>(plain[i])));
  if (rest == "inf" || rest == "infinity")
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (rest == "nan") return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] [e [sign] digits], with a digit before or after the point
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
    ++i, ++mantissa_digits;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
      ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < rest.size() && rest[i] == 'e') {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    std::size_t exp_start = i;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
    if (i == exp_start) return std::nullopt;
  }
  if (i != rest.size()) return std::nullopt;
  double value = 0;
  if (read_double(rest.data(), rest.data() + rest.size(), value) ==
      std::errc::result_out_of_range) {
    // Only the magnitude is out of reach: the result is inf or zero.
    value = std::strtod(rest.c_str(), nullptr);
  }
  return negative ? -value : value;
}

double round_float(double value, std::int64_t ndigits) {
  if (value == 0 || !std::isfinite(value)) return value;
  if (ndigits > 323) return value;
  if (ndigits < -308) return 0.0 * value;
  // The decimal exponent of the exact value: 40 digits cannot round up
  // across a power of ten for any double.
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                         std::chars_format::scientific, 40);
  std::string_view exact(buffer, r.ptr - buffer);
  int exponent = std::atoi(std::string(exact.substr(exact.find('e') + 1)).c_str());
  std::int64_t keep = exponent + 1 + ndigits;  // significant digits kept
  double magnitude;
  if (keep > 0) {
    std::string text(static_cast<std::size_t>(keep) + 16, '\0');
    auto w = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                           std::chars_format::scientific, static_cast<int>(keep - 1));
    // from_chars leaves the value alone when it is out of range
    if (read_double(text.data(), w.ptr, magnitude) == std::errc::result_out_of_range)
      magnitude = HUGE_VAL;
  } else if (keep == 0 &&
             (exact[0] > '5' ||
              (exact[0] == '5' && exact.substr(2, exact.find('e') - 2).find_first_not_of('0') !=
                                      std::string_view::npos))) {
    // Just below the rounding unit and more than half of it.
    std::string unit = "1e" + std::to_string(-ndigits);
    read_double(unit.data(), unit.data() + unit.size(), magnitude);
  } else {
    magnitude = 0.0;
  }
  if (std::isinf(magnitude))
    raise(ErrorKind::overflow_error, "rounded value too large to represent");
  return std::signbit(value) ? -magnitude : magnitude;
}

double round_half_even(double value) {
  double rounded = std::round(value);
  // std::round takes halves away from zero, so ties are redone through the half: 2.5 first gives
  // 3, then 2 * round(1.25) = 2, while 3.5 stays 4.
  if (std::fabs(value - rounded) == 0.5) rounded = 2.0 * std::round(value / 2.0);
  return rounded;
}

std::int64_t round_int(std::int64_t value, std::int64_t ndigits) {
  if (ndigits >= 0) return value;
  // From 10^20 on, half the unit exceeds any 64-bit integer, so the result is 0. The largest unit
  // left, 10^19, still fits the unsigned type.
  if (ndigits < -19) return 0;
  std::uint64_t unit = 1;
  for (std::int64_t i = 0; i < -ndigits; ++i) unit *= 10;
  bool negative = value < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t quotient = magnitude / unit, remainder = magnitude % unit;
  // Compares the remainder with what is missing to the next unit, as doubling it could overflow.
  // Ties go to the even quotient: with -1 digits 25 gives 20 and 35 gives 40.
  if (remainder > unit - remainder || (remainder == unit - remainder && quotient % 2 == 1))
    ++quotient;
  if (quotient != 0 && unit > std::numeric_limits<std::uint64_t>::max() / quotient) too_large();
  std::uint64_t result = quotient * unit;
  std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (result > limit) too_large();
  return negative ? static_cast<std::int64_t>(0 - result) : static_cast<std::int64_t>(result);
}

std::int64_t float_to_int(double value) {
  if (std::isnan(value)) raise(ErrorKind::value_error, "cannot convert float NaN to integer");
  if (std::isinf(value))
    raise(ErrorKind::overflow_error, "cannot convert float infinity to integer");
  double truncated = std::trunc(value);
  // The bounds are exactly 2^63 and -2^63, both representable as doubles. The upper one is
  // excluded and the lower one allowed; the check must precede the cast, which is undefined for
  // values out of range.
  if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) too_large();
  return static_cast<std::int64_t>(truncated);
}

}  // namespace spinwatch::lang::lib
