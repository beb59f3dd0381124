/*
 * Turns a double into text in two stages. First std::to_chars supplies correctly rounded digits,
 * which are parsed back into a bare digit string and a decimal point position; then float_text
 * lays them out again with its own rules for point, zero padding and exponent. The sign is taken
 * off before the first stage and put back after the second, so the digit helpers see magnitudes.
 * Nan and infinity return before any digits are made, and float_repr is float_text with a fixed
 * style.
 */
#include "lang/float_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "lang/heap.h"

namespace spinwatch::lang {
namespace {

// value = 0.DIGITS * 10^decpt; zero is "0" with decpt 1.
struct Digits {
  std::string digits;
  int decpt = 1;
};

// Splits "d.ddde+XX" as written by to_chars in scientific form.
Digits from_scientific(std::string_view text) {
  Digits out;
  // The exponent counts from a point after the first digit, decpt from a point before it, hence
  // the + 1 below: "1.5e+16" gives digits "15" and decpt 17.
  auto e = text.find('e');
  for (char ch : text.substr(0, e))
    if (ch != '.') out.digits += ch;
  int exponent = 0;
  auto exp_text = text.substr(e + 1);
  // std::from_chars accepts a '-' but not a '+', so a plus sign has to go first.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  out.decpt = exponent + 1;
  return out;
}

// Keeps at least one digit, so "000" becomes "0" and not an empty string. Zero then gets decpt 1,
// the one form the layout code expects for it.
void strip_trailing_zeros(Digits& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits == "0") d.decpt = 1;
}

Digits shortest_digits(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return from_scientific(std::string_view(buffer, result.ptr - buffer));
}

// `count` significant digits, correctly rounded, trailing zeros dropped.
Digits significant_digits(double value, int count) {
  // Besides the digits there is room for the point, the 'e', the exponent's sign and its up to
  // three digits.
  std::string buffer(static_cast<std::size_t>(count) + 16, '\0');
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::scientific, count - 1);
  Digits d = from_scientific(std::string_view(buffer.data(), result.ptr - buffer.data()));
  strip_trailing_zeros(d);
  return d;
}

// Digits up to `precision` places after the point, correctly rounded.
Digits fixed_digits(double value, int precision) {
  // The largest double has 309 digits before the point; the rest of the margin holds the point.
  std::string buffer(static_cast<std::size_t>(precision) + 330, '\0');
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::fixed, precision);
  std::string_view text(buffer.data(), result.ptr - buffer.data());
  Digits d;
  auto point = text.find('.');
  int int_len = static_cast<int>(point == std::string_view::npos ? text.size() : point);
  for (char ch : text)
    if (ch != '.') d.digits += ch;
  // Leading zeros are not significant and move into decpt: 0.05 with precision 2 is written
  // "0.05", which gives "005", first 2 and decpt 1 - 2 = -1, so 0.5 * 10^-1.
  auto first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) return Digits{"0", 1};
  d.digits.erase(0, first);
  d.decpt = int_len - static_cast<int>(first);
  strip_trailing_zeros(d);
  return d;
}

}  // namespace

std::string float_text(double value, const FloatStyle& style) {
  bool upper = std::isupper(static_cast<unsigned char>(style.type)) != 0;
  char type = static_cast<char>(std::tolower(static_cast<unsigned char>(style.type)));
  if (std::isnan(value)) return upper ? "NAN" : "nan";
  bool negative = std::signbit(value);
  if (std::isinf(value)) return std::string(negative ? "-" : "") + (upper ? "INF" : "inf");
  // Comes before the digit buffers are allocated, so that a huge precision fails on the budget
  // first.
  reserve_text(static_cast<std::size_t>(style.precision) + 400);

  double magnitude = std::fabs(value);
  int precision = style.precision;
  Digits d;
  switch (type) {
    case 'e':
      // For 'e' the precision counts places after the point; the digit before it makes one more
      // significant digit.
      ++precision;
      d = significant_digits(magnitude, precision);
      break;
    case 'f':
      d = fixed_digits(magnitude, precision);
      break;
    case 'g':
      if (precision == 0) precision = 1;
      d = significant_digits(magnitude, precision);
      break;
    default:
      d = shortest_digits(magnitude);
      break;
  }

  // The output is a slice [start, end) of the digits padded with zeros on
  // both sides, with the point after position decpt.
  int digits_len = static_cast<int>(d.digits.size());
  int decpt = d.decpt;
  int end = digits_len;
  bool use_exp = false;
  switch (type) {
    case 'e':
      use_exp = true;
      end = precision;
      break;
    case 'f':
      // Can exceed the digits at hand, since trailing zeros were stripped; the padding below
      // restores them. 2.5 with precision 3 has decpt 1 and end 4, so "25" gains two zeros:
      // "2.500".
      end = decpt + precision;
      break;
    case 'g':
      // With add_dot_0 the exponent starts one digit earlier: 100.0 at precision 3 has decpt 3,
      // which gives "1e+02" with the flag and "100" without it.
      if (decpt <= -4 || decpt > (style.add_dot_0 ? precision - 1 : precision)) use_exp = true;
      if (style.alternate) end = precision;
      break;
    default:
      if (decpt <= -4 || decpt > 16) use_exp = true;
      break;
  }
  int exponent = 0;
  if (use_exp) {
    // From here the mantissa is laid out like a plain number with one digit before the point.
    exponent = decpt - 1;
    decpt = 1;
  }
  int start = decpt <= 0 ? decpt - 1 : 0;
  // One place past the point guarantees the ".0": 100.0 has digits "1" and decpt 3, so end becomes
  // 4 and the text "100.0". With an exponent no ".0" is added, so 1e16 stays "1e+16".
  if (!use_exp && style.add_dot_0)
    end = std::max(end, decpt + 1);
  else
    end = std::max(end, decpt);

  std::string body;
  if (decpt <= 0) {
    body.append(static_cast<std::size_t>(decpt - start), '0');
    body += '.';
    body.append(static_cast<std::size_t>(-decpt), '0');
  } else {
    body.append(static_cast<std::size_t>(-start), '0');
  }
  if (0 < decpt && decpt <= digits_len) {
    body.append(d.digits, 0, static_cast<std::size_t>(decpt));
    body += '.';
    body.append(d.digits, static_cast<std::size_t>(decpt));
  } else {
    body += d.digits;
  }
  if (digits_len < decpt) {
    body.append(static_cast<std::size_t>(decpt - digits_len), '0');
    body += '.';
    body.append(static_cast<std::size_t>(end - decpt), '0');
  } else {
    body.append(static_cast<std::size_t>(end - digits_len), '0');
  }
  if (body.back() == '.' && !style.alternate) body.pop_back();
  if (use_exp) {
    char exp_text[16];
    // The precision of 2 pads the exponent to at least two digits and the '+' flag always writes
    // its sign: e-05, e+16, e+100.
    std::snprintf(exp_text, sizeof exp_text, "%c%+.02d", upper ? 'E' : 'e', exponent);
    body += exp_text;
  }
  // A mantissa of zeros has the exponent 00, so any other digit means non-zero.
  if (negative && style.no_neg_zero && body.find_first_of("123456789") == std::string::npos)
    negative = false;
  return negative ? "-" + body : body;
}

std::string float_repr(double value) { return float_text(value, {.type = 'r', .add_dot_0 = true}); }

}  // namespace spinwatch::lang
