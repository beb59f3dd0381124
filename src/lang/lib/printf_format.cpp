/*
 * Splits a '%' format string into literal text and conversion specs, and lays out single arguments
 * that the caller has fetched. The reader moves a byte position and a code point index in step:
 * the first cuts the text, the second serves error messages. A spec leaves it with '*' only
 * flagged, so the caller must fill in such a width or precision before it passes the spec on.
 * Numbers then meet in one layout routine that takes sign, prefix and digits apart, while text is
 * cut and padded directly.
 */
#include "lang/lib/printf_format.h"

#include <limits>

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/float_text.h"
#include "lang/heap.h"
#include "lang/lib/format_spec.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// Returns 0 when no digit stands at pos, which is how "%.f" comes to mean precision 0.
std::int64_t read_number(std::string_view text, std::size_t& pos, std::size_t& index,
                         const char* what) {
  std::int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    int digit = text[pos] - '0';
    // Tests before multiplying, so value stays within 32 bits: at 214748364 a further 7 is
    // accepted (2147483647), a further 8 raises.
    if (value > (std::numeric_limits<std::int32_t>::max() - digit) / 10)
      raise(ErrorKind::value_error, fmt::format("{} too big", what));
    value = value * 10 + digit;
    ++pos;
    ++index;
  }
  return value;
}

// Sign, prefix and digits laid out as CPython's '%' does: zeros go between
// the sign/prefix and the digits, spaces outside them.
std::string layout_number(bool negative, std::string_view prefix, std::string_view body,
                          const PrintfSpec& spec) {
  // '+' wins over ' ' when both flags are given, and a negative value overrides both.
  std::string sign = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  std::int64_t length = static_cast<std::int64_t>(sign.size() + prefix.size() + body.size());
  // An unset width is -1 and so never exceeds the length, which leaves no padding.
  std::int64_t padding = spec.width > length ? spec.width - length : 0;
  reserve_text(static_cast<std::size_t>(padding));
  std::string out;
  // '-' is tested before '0', so "%-05d" of 42 pads with spaces on the right, not with zeros.
  if (spec.left) {
    out = sign + std::string(prefix) + std::string(body);
    out.append(static_cast<std::size_t>(padding), ' ');
  } else if (spec.zero) {
    // With width 6, prefix "0x" and body "ff" come out as "0x00ff".
    out = sign + std::string(prefix);
    out.append(static_cast<std::size_t>(padding), '0');
    out += body;
  } else {
    out.assign(static_cast<std::size_t>(padding), ' ');
    out += sign;
    out += prefix;
    out += body;
  }
  return out;
}

}  // namespace

bool PrintfReader::next(std::string& literal, std::optional<PrintfSpec>& spec) {
  literal.clear();
  spec.reset();
  // The only false return: literal text and a spec found by one call are both reported with true.
  if (pos_ >= format_.size()) return false;
  while (pos_ < format_.size()) {
    if (format_[pos_] != '%') {
      std::size_t start = pos_;
      // Steps over a whole code point, so a multi-byte character adds only one to index_.
      text::next_code_point(format_, pos_);
      literal.append(format_.substr(start, pos_ - start));
      ++index_;
      continue;
    }
    ++pos_;
    ++index_;
    // Only "%%" is a literal percent sign; "%5%" is a conversion that
    // takes an argument and then fails as unsupported.
    if (pos_ < format_.size() && format_[pos_] == '%') {
      ++pos_;
      ++index_;
      literal += '%';
      continue;
    }
    spec = read_spec();
    return true;
  }
  // The format ended in literal text. True without a spec lets the caller emit it, and the next
  // call returns false.
  return true;
}

// Expects pos_ just past the '%' and leaves it just past the type character.
PrintfSpec PrintfReader::read_spec() {
  PrintfSpec spec;
  auto at_end = [&] { return pos_ >= format_.size(); };
  if (!at_end() && format_[pos_] == '(') {
    ++pos_;
    ++index_;
    std::size_t start = pos_;
    // Parentheses nest inside a key: "%(a(b))s" has the key "a(b)", since the first ')' only
    // lowers depth from 2 to 1.
    int depth = 1;
    while (!at_end()) {
      char ch = format_[pos_];
      if (ch == ')' && --depth == 0) break;
      if (ch == '(') ++depth;
      text::next_code_point(format_, pos_);
      ++index_;
    }
    if (at_end()) raise(ErrorKind::value_error, "incomplete format key");
    spec.key = std::string(format_.substr(start, pos_ - start));
    ++pos_;
    ++index_;
  }
  // Flags may repeat and come in any order. A leading '0' is taken here, so "%05d" is the zero
  // flag with width 5.
  for (; !at_end(); ++pos_, ++index_) {
    char ch = format_[pos_];
    if (ch == '-')
      spec.left = true;
    else if (ch == '+')
      spec.plus = true;
    else if (ch == ' ')
      spec.space = true;
    else if (ch == '#')
      spec.alternate = true;
    else if (ch == '0')
      spec.zero = true;
    else
      break;
  }
  if (!at_end() && format_[pos_] == '*') {
    spec.width_from_argument = true;
    ++pos_;
    ++index_;
  } else if (!at_end() && format_[pos_] >= '0' && format_[pos_] <= '9') {
    spec.width = read_number(format_, pos_, index_, "width");
  }
  if (!at_end() && format_[pos_] == '.') {
    ++pos_;
    ++index_;
    if (!at_end() && format_[pos_] == '*') {
      spec.precision_from_argument = true;
      ++pos_;
      ++index_;
    } else {
      spec.precision = read_number(format_, pos_, index_, "precision");
    }
  }
  while (!at_end() && (format_[pos_] == 'h' || format_[pos_] == 'l' || format_[pos_] == 'L')) {
    ++pos_;
    ++index_;
  }
  if (at_end()) raise(ErrorKind::value_error, "incomplete format");
  // Taken before the type is consumed, so it names the type itself: 1 for "%q".
  spec.type_index = index_;
  spec.type = text::next_code_point(format_, pos_);
  ++index_;
  return spec;
}

void unsupported_printf_type(const PrintfSpec& spec) {
  std::string shown;
  text::append_utf8(shown, spec.type);
  raise(ErrorKind::value_error,
        fmt::format("unsupported format character '{}' (0x{:x}) at index {}", shown,
                    static_cast<std::uint32_t>(spec.type), spec.type_index));
}

std::string printf_text(std::string_view text, const PrintfSpec& spec) {
  // Precision counts code points, so it is turned into a byte offset first and cannot cut a
  // character in half. Padding follows the cut: "%5.2s" of "hello" is "he" after three spaces.
  if (spec.precision >= 0)
    text = text.substr(0, text::byte_offset(text, static_cast<std::size_t>(spec.precision)));
  return pad(text, spec.width, spec.left ? '<' : '>', " ");
}

std::string printf_int(std::int64_t value, const PrintfSpec& spec) {
  // printf has no 'b' conversion, so only o, x, X and decimal reach here.
  auto [prefix, digits] = integer_text(value, spec.type, spec.alternate);
  // Precision is a minimum number of digits, filled before the width is applied: "%08.5d" of -42
  // makes "00042", then "-0000042".
  if (spec.precision > static_cast<std::int64_t>(digits.size())) {
    reserve_text(static_cast<std::size_t>(spec.precision));
    digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
  }
  return layout_number(value < 0, prefix, digits, spec);
}

std::string printf_float(double value, const PrintfSpec& spec) {
  FloatStyle style;
  style.type = static_cast<char>(spec.type);
  style.precision = spec.precision < 0 ? 6 : static_cast<int>(spec.precision);
  style.alternate = spec.alternate;
  std::string text = float_text(value, style);
  // The sign is read from the text because value < 0 is false for -0.0. It is cut off so that zero
  // padding can go after it.
  bool negative = !text.empty() && text[0] == '-';
  return layout_number(negative, "", std::string_view(text).substr(negative ? 1 : 0), spec);
}

}  // namespace spinwatch::lang::lib
