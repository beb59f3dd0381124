/*
 * Walks UTF-8 text one code point at a time, either to build a newly cased string or to test each
 * code point against ICU's properties. The string builders send code points through append_mapped,
 * or through append_lower_at where the neighbouring text can decide the result; to_lower alone
 * hands the whole text to the routine in text. The class tests decode the same way and return
 * false at the first code point that breaks their rule. No state is kept between calls.
 */
#include "lang/lib/unicode_text.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "lang/lib/utf8.h"
#include "text/lowercase.h"

namespace spinwatch::lang::lib {
namespace {

enum class Mapping { upper, lower, title };

// The full mapping of one code point (it may give several).
void append_mapped(std::string& out, char32_t c, Mapping mapping) {
  // ASCII is mapped without ICU. Title shares the upper branch, since an ASCII letter has the same
  // upper and title form: 'b' gives 'B' for both.
  if (c < 0x80) {
    char ch = static_cast<char>(c);
    if (mapping == Mapping::lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    } else if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 'a' + 'A');
    }
    out += ch;
    return;
  }
  char16_t source[2];
  int32_t source_length = 0;
  // ICU takes UTF-16, so a code point from 0x10000 up becomes a surrogate pair. 0xD7C0 is 0xD800
  // less 0x40, which removes the 0x10000 base after the shift: U+10428 gives 0xD7C0 + 0x41 =
  // 0xD801 and 0xDC00 | 0x28 = 0xDC28.
  if (c < 0x10000) {
    source[source_length++] = static_cast<char16_t>(c);
  } else {
    source[source_length++] = static_cast<char16_t>(0xD7C0 + (c >> 10));
    source[source_length++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
  char16_t mapped[16];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  switch (mapping) {
    case Mapping::upper:
      // The empty locale name selects ICU's root locale, so 'i' gives 'I' whatever language the
      // host is set to.
      length = icu::CaseMap::toUpper("", 0, source, source_length, mapped, 16, nullptr, status);
      break;
    case Mapping::lower:
      length = icu::CaseMap::toLower("", 0, source, source_length, mapped, 16, nullptr, status);
      break;
    case Mapping::title:
      // One code point "as a whole string": no word breaking, just its
      // titlecase mapping.
      length = icu::CaseMap::toTitle(
          "", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE,
          nullptr, source, source_length, mapped, 16, nullptr, status);
      break;
  }
  // A result too long for the buffer also counts as a failure; the code point is then kept
  // unmapped rather than dropped.
  if (U_FAILURE(status)) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < length; ++i) {
    char32_t unit = mapped[i];
    // Joins a surrogate pair again, with ++i stepping over its low half: 0xD801, 0xDC00 gives
    // 0x10000 + (1 << 10) + 0 = U+10400.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (mapped[++i] - 0xDC00);
    }
    append_utf8(out, unit);
  }
}

bool is_cased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }
bool is_case_ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
}
bool is_upper_char(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}
bool is_lower_char(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}
bool is_title_char(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER; }

bool is_alpha_char(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

int numeric_type(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
}

bool is_digit_char(char32_t c) {
  // Wider than decimal_value: '²' has the digit type and passes here, but has no decimal value
  // there.
  int type = numeric_type(c);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

// Lower case of the code point `c` that spans [start, end) of `text`, with
// capital sigma becoming final sigma at the end of a cased word, as CPython
// decides it (looking past case-ignorable characters on both sides).
void append_lower_at(std::string& out, std::string_view text, std::size_t start, std::size_t end,
                     char32_t c) {
  // append_mapped sees a code point without its neighbours, so it could not choose between the two
  // small sigmas.
  if (c != 0x3A3) {
    append_mapped(out, c, Mapping::lower);
    return;
  }
  bool final_sigma = false;
  // If the start of the text comes before any character that counts, final_sigma stays false, so a
  // sigma standing alone becomes U+03C3.
  for (std::size_t pos = start; pos > 0;) {
    char32_t before = previous_code_point(text, pos);
    if (is_case_ignorable(before)) continue;
    final_sigma = is_cased(before);
    break;
  }
  // Runs only when a cased character came before. Reaching the end leaves final_sigma true: "ΑΣ"
  // ends in U+03C2, while the last letter of "ΑΣΑ" makes its sigma U+03C3.
  for (std::size_t pos = end; final_sigma && pos < text.size();) {
    char32_t after = next_code_point(text, pos);
    if (is_case_ignorable(after)) continue;
    final_sigma = !is_cased(after);
    break;
  }
  append_utf8(out, final_sigma ? 0x3C2 : 0x3C3);
}

// Calls fn(start, end, c) for every code point of `text`.
template <typename Fn>
void for_each_code_point(std::string_view text, Fn fn) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    // Moves pos past the code point, so start and pos then enclose its bytes.
    char32_t c = next_code_point(text, pos);
    fn(start, pos, c);
  }
}

template <typename Test>
bool all_of_nonempty(std::string_view text, Test test) {
  // Without this the loop would find nothing to reject and an empty text would pass.
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();)
    if (!test(next_code_point(text, pos))) return false;
  return true;
}

}  // namespace

std::string to_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    append_mapped(out, next_code_point(text, pos), Mapping::upper);
  return out;
}

// The comment reader's lower-casing, so that names match values the same way.
std::string to_lower(std::string_view text) { return text::to_lower(text); }

std::string to_title(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool previous_cased = false;
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    if (previous_cased)
      append_lower_at(out, text, start, end, c);
    else
      append_mapped(out, c, Mapping::title);
    // Taken from the source character, not from its mapping. The apostrophe is not cased, so
    // "they're" becomes "They'Re".
    previous_cased = is_cased(c);
  });
  return out;
}

std::string capitalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    // Title case differs from upper case for some characters: a leading 'ß' gives "Ss", not "SS".
    if (start == 0)
      append_mapped(out, c, Mapping::title);
    else
      append_lower_at(out, text, start, end, c);
  });
  return out;
}

std::string swap_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    // Titlecase letters such as U+01C5 are neither upper nor lower, so they reach the last branch
    // and are copied.
    if (is_upper_char(c))
      append_lower_at(out, text, start, end, c);
    else if (is_lower_char(c))
      append_mapped(out, c, Mapping::upper);
    else
      append_utf8(out, c);
  });
  return out;
}

// Accepts every numeric type, so "½" passes here though is_digit refuses it.
bool is_alnum(std::string_view text) {
  return all_of_nonempty(
      text, [](char32_t c) { return is_alpha_char(c) || numeric_type(c) != U_NT_NONE; });
}

bool is_alpha(std::string_view text) { return all_of_nonempty(text, is_alpha_char); }

bool is_digit(std::string_view text) { return all_of_nonempty(text, is_digit_char); }

bool is_space(std::string_view text) { return all_of_nonempty(text, is_space_char); }

// Uncased characters neither fail the test nor satisfy it: "a1" is true, "12" is false because
// cased is never set.
bool is_lower(std::string_view text) {
  bool cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = next_code_point(text, pos);
    if (is_upper_char(c) || is_title_char(c)) return false;
    if (is_lower_char(c)) cased = true;
  }
  return cased;
}

bool is_upper(std::string_view text) {
  bool cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = next_code_point(text, pos);
    if (is_lower_char(c) || is_title_char(c)) return false;
    if (is_upper_char(c)) cased = true;
  }
  return cased;
}

// An upper or title letter may only open a cased run, and a lower one may only continue it: "Ab
// Cd" passes, "AB" fails at 'B' and "ab" at 'a'.
bool is_title(std::string_view text) {
  bool cased = false, previous_cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = next_code_point(text, pos);
    if (is_upper_char(c) || is_title_char(c)) {
      if (previous_cased) return false;
      previous_cased = cased = true;
    } else if (is_lower_char(c)) {
      if (!previous_cased) return false;
      previous_cased = cased = true;
    } else {
      // Any other character ends the run, so the next letter must be a capital again: "A1B"
      // passes, "A1b" does not.
      previous_cased = false;
    }
  }
  return cased;
}

bool is_space_char(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  if (u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR) return true;
  // The bidirectional class adds characters outside the space separators, such as U+0085, which is
  // a block separator.
  auto direction = u_charDirection(static_cast<UChar32>(c));
  return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
         direction == U_SEGMENT_SEPARATOR;
}

// Judges one code point alone, so "\r\n" counts as two breaks unless the caller joins them.
bool is_line_break(char32_t c) {
  switch (c) {
    case '\n':
    case '\r':
    case 0x0B:
    case 0x0C:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

int decimal_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c < 0x80 || numeric_type(c) != U_NT_DECIMAL) return -1;
  return u_charDigitValue(static_cast<UChar32>(c));
}

}  // namespace spinwatch::lang::lib
