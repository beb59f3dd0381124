/*
 * Parses the format mini-language into a FormatSpec and lays out strings, integers and floats by
 * it. The string_view overloads answer an empty spec directly and otherwise parse it, then call
 * the overload that takes a FormatSpec, which rejects options that do not suit the type. Strings
 * end in pad; integers and floats are cut into sign, prefix, integer digits and remainder, and end
 * in assemble_number, which calls group_digits for zero fill and separators. Widths count code
 * points, while memory is reserved in bytes before padding is built.
 */
#include "lang/lib/format_spec.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/float_text.h"
#include "lang/heap.h"
#include "lang/text_form.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

bool is_align(char32_t c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

// Shows a type code in a message as CPython does: printable ASCII as is,
// anything else as \x hex.
std::string code_text(char32_t c) {
  if (c > 32 && c < 128) return std::string(1, static_cast<char>(c));
  return fmt::format("\\x{:x}", static_cast<std::uint32_t>(c));
}

[[noreturn]] void unknown_code(char32_t type, std::string_view type_name) {
  raise(ErrorKind::value_error, fmt::format("Unknown format code '{}' for object of type '{}'",
                                            code_text(type), type_name));
}

// Reads a decimal count; false when no digit is there.
bool read_count(std::string_view text, std::size_t& pos, std::int64_t& out) {
  std::size_t start = pos;
  std::int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    int digit = text[pos] - '0';
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
      raise(ErrorKind::value_error, "Too many decimal digits in format string");
    value = value * 10 + digit;
    ++pos;
  }
  // Stores 0 even when no digit was read, so callers have to use the result to tell an absent
  // count from a written zero.
  out = value;
  return pos > start;
}

// CPython's thousands grouping with zero fill: the digits are padded on the
// left with zeros, grouped too, until the result is at least `min_width`.
std::string group_digits(std::string_view digits, std::int64_t min_width, int group_size,
                         char separator) {
  std::string reversed;  // built from the right
  std::int64_t remaining = static_cast<std::int64_t>(digits.size());
  std::size_t next = digits.size();
  bool use_separator = false;
  // Emits one group, right to left: up to `length` of the remaining digits, then zeros for the
  // shortfall. The separator is added before every group but the first, so none ends up at the
  // left edge.
  auto emit = [&](std::int64_t length) {
    std::int64_t zeros = std::max<std::int64_t>(0, length - remaining);
    std::int64_t chars = std::max<std::int64_t>(0, std::min(remaining, length));
    if (use_separator) reversed += separator;
    for (std::int64_t i = 0; i < chars; ++i) reversed += digits[--next];
    reversed.append(static_cast<std::size_t>(zeros), '0');
    use_separator = true;
    remaining -= chars;
    min_width -= length;
  };
  if (separator != 0) {
    for (;;) {
      // The lower bound of 1 forces a digit after a separator that has used up the width, so the
      // result can be one wider than asked: "1234" with min_width 8, groups of 3 and ',' becomes
      // "0,001,234", nine characters.
      std::int64_t length = std::min<std::int64_t>(
          group_size, std::max<std::int64_t>(std::max(remaining, min_width), 1));
      emit(length);
      if (remaining <= 0 && min_width <= 0) return {reversed.rbegin(), reversed.rend()};
      // The separator that the next emit writes takes one column of the width.
      min_width -= 1;
    }
  }
  // Without a separator, one group holds everything: "42" with min_width 5 becomes "00042".
  emit(std::max<std::int64_t>(std::max(remaining, min_width), 1));
  return {reversed.rbegin(), reversed.rend()};
}

// Lays out a number: padding, sign, prefix, padding, grouped digits,
// decimal point and the rest ("5e+10", "%"), padding.
std::string assemble_number(const FormatSpec& spec, bool negative, std::string_view prefix,
                            std::string_view digits, bool has_decimal, std::string_view rest) {
  std::string sign;
  if (negative)
    sign = "-";
  else if (spec.sign == '+' || spec.sign == ' ')
    sign = std::string(1, spec.sign);
  std::int64_t fixed = static_cast<std::int64_t>(
      sign.size() + prefix.size() + (has_decimal ? 1 : 0) + text::code_point_count(rest));
  // Only zero fill with '=' alignment is done by group_digits, so that the zeros are grouped along
  // with the digits. For -42 with "06", the sign takes one column, min_width is 5 and the result
  // is "-00042".
  std::int64_t min_width = spec.fill == "0" && spec.align == '=' ? spec.width - fixed : 0;
  // Twice the width leaves room for the separators that go between the zeros.
  if (min_width > 0) reserve_text(static_cast<std::size_t>(min_width) * 2);
  std::string grouped;
  // Digits are empty for a 'c' character and for a float text such as "inf"; both travel in
  // `rest`, so zero fill for them comes from the ordinary padding below.
  if (!digits.empty()) grouped = group_digits(digits, min_width, spec.group_size, spec.grouping);
  std::int64_t total = fixed + static_cast<std::int64_t>(grouped.size());
  if (spec.width > total)
    reserve_text(static_cast<std::size_t>(spec.width - total) * spec.fill.size());
  std::int64_t left = 0, inner = 0, right = 0;
  if (total < spec.width) {
    std::int64_t padding = spec.width - total;
    switch (spec.align) {
      case '<':
        right = padding;
        break;
      case '^':
        left = padding / 2;
        // The odd column goes to the right: padding 3 gives 1 on the left and 2 on the right.
        right = padding - left;
        break;
      case '=':
        // Padding goes after the sign and prefix and before the digits, so "0x" stays ahead of the
        // fill.
        inner = padding;
        break;
      default:
        left = padding;
        break;
    }
  }
  std::string out = text::repeat(spec.fill, static_cast<std::size_t>(left));
  out += sign;
  out += prefix;
  out += text::repeat(spec.fill, static_cast<std::size_t>(inner));
  out += grouped;
  if (has_decimal) out += '.';
  out += rest;
  out += text::repeat(spec.fill, static_cast<std::size_t>(right));
  return out;
}

}  // namespace

// Reads the options in one fixed order, each optional: fill and alignment, sign, 'z', '#', '0',
// width, grouping, precision, type. An option out of order is left over at the end and is taken as
// the type or rejected there.
FormatSpec parse_format_spec(std::string_view text, std::string_view type_name, char default_align,
                             char32_t default_type) {
  FormatSpec spec;
  spec.align = default_align;
  spec.type = default_type;
  std::size_t pos = 0;
  bool fill_given = false, align_given = false;

  // The fill is one code point, so look past it for an alignment.
  std::size_t after_first = 0;
  if (!text.empty()) text::next_code_point(text, after_first);
  // This test comes before the one for a bare alignment, so in "<<5" the first '<' is the fill and
  // the second the alignment.
  if (after_first < text.size() && is_align(static_cast<unsigned char>(text[after_first]))) {
    spec.fill = std::string(text.substr(0, after_first));
    spec.align = text[after_first];
    fill_given = align_given = true;
    pos = after_first + 1;
  } else if (!text.empty() && is_align(static_cast<unsigned char>(text[0]))) {
    spec.align = text[0];
    align_given = true;
    pos = 1;
  }
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-' || text[pos] == ' '))
    spec.sign = text[pos++];
  if (pos < text.size() && text[pos] == 'z') {
    spec.no_neg_zero = true;
    ++pos;
  }
  if (pos < text.size() && text[pos] == '#') {
    spec.alternate = true;
    ++pos;
  }
  // After an explicit fill, a '0' is left for read_count as a leading digit of the width, so
  // "*<05" means fill '*' and width 5.
  if (!fill_given && pos < text.size() && text[pos] == '0') {
    spec.fill = "0";
    // A default of '>' marks a number, whose zeros belong after the sign. Text keeps its '<', so
    // "ab" with "05" becomes "ab000".
    if (!align_given && default_align == '>') spec.align = '=';
    ++pos;
  }
  // Replaces the 0 that read_count stores with -1 to mark an absent width; being below any length,
  // it leads to no padding.
  if (!read_count(text, pos, spec.width)) spec.width = -1;
  if (pos < text.size() && text[pos] == ',') {
    spec.grouping = ',';
    ++pos;
  }
  if (pos < text.size() && text[pos] == '_') {
    if (spec.grouping) raise(ErrorKind::value_error, "Cannot specify both ',' and '_'.");
    spec.grouping = '_';
    ++pos;
  }
  // Catches "_,"; the check above catches ",_".
  if (pos < text.size() && text[pos] == ',' && spec.grouping == '_')
    raise(ErrorKind::value_error, "Cannot specify both ',' and '_'.");
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!read_count(text, pos, spec.precision))
      raise(ErrorKind::value_error, "Format specifier missing precision");
  }
  // Whatever remains has to be exactly one code point, the type; "5dd" fails because a second one
  // follows.
  if (pos < text.size()) {
    std::size_t type_pos = pos;
    spec.type = text::next_code_point(text, type_pos);
    if (type_pos < text.size())
      raise(ErrorKind::value_error,
            fmt::format("Invalid format specifier '{}' for object of type '{}'", text, type_name));
  }
  // Runs after the type is known, with the caller's default type if none was written. A string
  // spec of "," is therefore refused here, since format_str passes 's' as its default.
  if (spec.grouping) {
    switch (spec.type) {
      case 'd':
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G':
      case '%':
      case 'F':
      case 0:
        break;
      case 'b':
      case 'o':
      case 'x':
      case 'X':
        // Only '_' may group these bases, in fours: 255 with "_b" gives "1111_1111". A ',' falls
        // through to the error.
        if (spec.grouping == '_') {
          spec.group_size = 4;
          break;
        }
        [[fallthrough]];
      default:
        raise(ErrorKind::value_error,
              fmt::format("Cannot specify '{}' with '{}'.", spec.grouping, code_text(spec.type)));
    }
  }
  return spec;
}

// Returns the digits of the magnitude only; the caller adds the sign. Negating in unsigned
// arithmetic keeps the lowest int64 value defined, and the do-while makes zero yield "0". The
// digit table limits the base to 16.
std::string integer_digits(std::int64_t value, int base) {
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out;
  do {
    out += "0123456789abcdef"[magnitude % static_cast<std::uint64_t>(base)];
    magnitude /= static_cast<std::uint64_t>(base);
  } while (magnitude != 0);
  return {out.rbegin(), out.rend()};
}

bool is_float_type(char32_t type) {
  // The range test has to precede the cast, or a wider code point could be cut down to a matching
  // letter: U+0165 would become 'e'.
  return type < 0x80 && type != 0 &&
         std::string_view("eEfFgG").find(static_cast<char>(type)) != std::string_view::npos;
}

std::string character_of(std::int64_t code) {
  if (code < 0 || code > 0x10FFFF)
    raise(ErrorKind::overflow_error, "%c arg not in range(0x110000)");
  // Surrogates lie inside the range accepted above but have no valid UTF-8 form, so they need
  // their own refusal.
  if (code >= 0xD800 && code <= 0xDFFF)
    raise(ErrorKind::value_error, "%c arg is a surrogate, which text cannot hold");
  std::string ch;
  text::append_utf8(ch, static_cast<char32_t>(code));
  return ch;
}

// A type not in the table keeps base 10 and an empty prefix. The sign is left out of the result:
// both 255 and -255 with 'X' and `alternate` give prefix "0X" and digits "FF".
IntegerText integer_text(std::int64_t value, char type, bool alternate) {
  struct Radix {
    char type;
    int base;
    const char* prefix;
  };
  static constexpr Radix RADIXES[] = {
      {'b', 2, "0b"}, {'o', 8, "0o"}, {'x', 16, "0x"}, {'X', 16, "0X"}};
  int base = 10;
  IntegerText text;
  for (const Radix& radix : RADIXES) {
    if (radix.type != type) continue;
    base = radix.base;
    if (alternate) text.prefix = radix.prefix;
  }
  text.digits = integer_digits(value, base);
  if (type == 'X')
    for (char& ch : text.digits)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

std::string pad(std::string_view text, std::int64_t width, char align, std::string_view fill) {
  std::int64_t length = static_cast<std::int64_t>(text::code_point_count(text));
  if (length >= width) return std::string(text);
  std::int64_t padding = width - length;
  // Multiplies by the fill's byte length, since one fill code point can take several bytes.
  reserve_text(static_cast<std::size_t>(padding) * fill.size());
  // Any alignment other than '>' and '^' pads on the right, '=' included; format_str refuses '='
  // before calling.
  std::int64_t left = align == '>' ? padding : align == '^' ? padding / 2 : 0;
  std::string out = text::repeat(fill, static_cast<std::size_t>(left));
  out += text;
  out += text::repeat(fill, static_cast<std::size_t>(padding - left));
  return out;
}

std::string format_str(std::string_view text, std::string_view spec) {
  if (spec.empty()) return std::string(text);
  return format_str(text, parse_format_spec(spec, "str", '<', 's'));
}

std::string format_str(std::string_view text, const FormatSpec& spec) {
  if (spec.type != 0 && spec.type != 's') unknown_code(spec.type, "str");
  if (spec.sign == ' ')
    raise(ErrorKind::value_error, "Space not allowed in string format specifier");
  if (spec.sign) raise(ErrorKind::value_error, "Sign not allowed in string format specifier");
  if (spec.no_neg_zero)
    raise(ErrorKind::value_error,
          "Negative zero coercion (z) not allowed in string format specifier");
  if (spec.alternate)
    raise(ErrorKind::value_error, "Alternate form (#) not allowed in string format specifier");
  if (spec.align == '=')
    raise(ErrorKind::value_error, "'=' alignment not allowed in string format specifier");
  // Cuts by code points, through a byte offset so that no character is split, and before padding:
  // "abcdef" with "5.3" becomes "abc" and two spaces.
  if (spec.precision >= 0)
    text = text.substr(0, text::byte_offset(text, static_cast<std::size_t>(spec.precision)));
  return pad(text, spec.width, spec.align, spec.fill);
}

std::string format_int(std::int64_t value, std::string_view spec, std::string_view type_name) {
  if (spec.empty()) return std::to_string(value);
  return format_int(value, parse_format_spec(spec, type_name, '>'), type_name);
}

std::string format_int(std::int64_t value, const FormatSpec& spec, std::string_view type_name) {
  // Comes before the precision check below, so ".2f" works on an integer. The conversion to double
  // can round magnitudes above 2**53.
  if (is_float_type(spec.type) || spec.type == '%')
    return format_float(static_cast<double>(value), spec, type_name);
  switch (spec.type) {
    case 'b':
    case 'c':
    case 'd':
    case 'o':
    case 'x':
    case 'X':
    case 'n':
    case 0:
      break;
    default:
      unknown_code(spec.type, type_name);
  }
  if (spec.precision >= 0)
    raise(ErrorKind::value_error, "Precision not allowed in integer format specifier");
  if (spec.no_neg_zero)
    raise(ErrorKind::value_error,
          "Negative zero coercion (z) not allowed in integer format specifier");
  if (spec.type == 'c') {
    if (spec.sign)
      raise(ErrorKind::value_error, "Sign not allowed with integer format specifier 'c'");
    if (spec.alternate)
      raise(ErrorKind::value_error,
            "Alternate form (#) not allowed with integer format specifier 'c'");
    // The character is passed as `rest`, with no digits, so it counts as one column and is not
    // grouped.
    return assemble_number(spec, false, "", "", false, character_of(value));
  }
  auto [prefix, digits] = integer_text(value, spec.type, spec.alternate);
  // Works on a copy because the caller's spec is const; 'n' is written without separators whatever
  // grouping the spec holds.
  FormatSpec number = spec;
  if (spec.type == 'n') number.grouping = 0;
  return assemble_number(number, value < 0, prefix, digits, false, "");
}

std::string format_float(double value, std::string_view spec) {
  if (spec.empty()) return float_repr(value);
  return format_float(value, parse_format_spec(spec, "float", '>'));
}

std::string format_float(double value, const FormatSpec& spec, std::string_view type_name) {
  FloatStyle style;
  style.alternate = spec.alternate;
  style.no_neg_zero = spec.no_neg_zero;
  bool percent = false;
  switch (spec.type) {
    case 0:
      style.type = 'r';
      style.add_dot_0 = true;
      break;
    case 'n':
      style.type = 'g';
      break;
    case '%':
      style.type = 'f';
      // Scales before rounding, so the precision applies to the percentage: 0.25 with ".1%" gives
      // "25.0%". The sign is added after the text is made.
      value *= 100;
      percent = true;
      break;
    default:
      if (!is_float_type(spec.type)) unknown_code(spec.type, type_name);
      style.type = static_cast<char>(spec.type);
  }
  // The spec holds the precision as a 64-bit count but FloatStyle gets an int, so the limit has to
  // be checked before the cast below.
  if (spec.precision > std::numeric_limits<int>::max())
    raise(ErrorKind::value_error, "precision too big");
  if (spec.precision < 0) {
    style.precision = style.type == 'r' ? 0 : 6;
  } else {
    style.precision = static_cast<int>(spec.precision);
    // With no type but a precision given, the style changes from 'r' to 'g', while add_dot_0 stays
    // set from the switch.
    if (style.type == 'r') style.type = 'g';
  }
  std::string text = float_text(value, style);
  if (percent) text += '%';

  // Takes the finished text apart so that only the integer digits are grouped and zero-filled:
  // "-1234.50%" splits into the sign, "1234", the point and "50%". Text with no leading digit,
  // such as "inf", goes whole into `rest`.
  bool negative = !text.empty() && text[0] == '-';
  std::string_view body(text);
  if (negative) body.remove_prefix(1);
  std::size_t int_end = 0;
  while (int_end < body.size() && body[int_end] >= '0' && body[int_end] <= '9') ++int_end;
  bool has_decimal = int_end < body.size() && body[int_end] == '.';
  std::string_view rest = body.substr(int_end + (has_decimal ? 1 : 0));
  FormatSpec number = spec;
  if (spec.type == 'n') number.grouping = 0;
  return assemble_number(number, negative, "", body.substr(0, int_end), has_decimal, rest);
}

}  // namespace spinwatch::lang::lib
