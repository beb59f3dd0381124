/*
 * Answers yes-or-no questions about a whole text by walking its code points and classifying each
 * with the helpers of unicode.h; the ASCII test alone works on raw bytes. In the walks
 * next_code_point moves the position, so the loops have no step of their own, and the first code
 * point that fails ends them. That decoder does not check its input, so the text must be valid
 * UTF-8.
 */
#include "text/str_predicates.h"

#include <cstdint>
#include <cstring>

#include "text/unicode.h"
#include "text/utf8.h"

namespace spinwatch::text {
namespace {

// True when every code point has one of `flags`; false for empty text.
bool all_have(std::string_view text, std::uint32_t flags) {
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();)
    if (!has_flag(next_code_point(text, pos), flags)) return false;
  return true;
}

}  // namespace

bool is_alnum(std::string_view text) {
  // has_flag is satisfied by one bit of the mask, so letters and digits may mix, as in "a1".
  return all_have(text, tables::kAlpha | tables::kDecimal | tables::kDigit | tables::kNumeric);
}
bool is_alpha(std::string_view text) { return all_have(text, tables::kAlpha); }
bool is_decimal(std::string_view text) { return all_have(text, tables::kDecimal); }
bool is_digit(std::string_view text) { return all_have(text, tables::kDigit); }
bool is_numeric(std::string_view text) { return all_have(text, tables::kNumeric); }

bool is_space(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();)
    if (!is_space_char(next_code_point(text, pos))) return false;
  return true;
}

bool is_ascii(std::string_view text) {
  // Eight bytes at a time: every text value is asked this when it is made.
  const char* p = text.data();
  std::size_t n = text.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // The mask picks the top bit of each byte, which ASCII never sets; byte order makes no
    // difference.
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

bool is_printable(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (!is_printable_char(next_code_point(text, pos))) return false;
  return true;
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  const char32_t first = next_code_point(text, pos);
  // '_' carries only the continue flag, so as a first character it has to be let in by hand.
  if (first != '_' && !is_xid_start(first)) return false;
  while (pos < text.size())
    if (!is_xid_continue(next_code_point(text, pos))) return false;
  return true;
}

bool is_lower(std::string_view text) {
  bool cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    // A title-case letter fails here and in is_upper alike. Uncased characters are skipped, so
    // "a1" is lower, but "12" is not because nothing set cased.
    if (has_flag(c, tables::kUpper | tables::kTitle)) return false;
    if (has_flag(c, tables::kLower)) cased = true;
  }
  return cased;
}

bool is_upper(std::string_view text) {
  bool cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    if (has_flag(c, tables::kLower | tables::kTitle)) return false;
    if (has_flag(c, tables::kUpper)) cased = true;
  }
  return cased;
}

// Upper- and title-case letters only after uncased characters, lower-case
// ones only after cased characters.
bool is_title(std::string_view text) {
  bool cased = false, previous_cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    if (has_flag(c, tables::kUpper | tables::kTitle)) {
      // In "AB" the B fails here, since A was cased; in "ab" the a fails below, since nothing
      // cased precedes it.
      if (previous_cased) return false;
      previous_cased = cased = true;
    } else if (has_flag(c, tables::kLower)) {
      if (!previous_cased) return false;
      previous_cased = cased = true;
    } else {
      // A space, digit or other uncased character starts a new word, so "A1B" passes and "A1b"
      // does not.
      previous_cased = false;
    }
  }
  return cased;
}

}  // namespace spinwatch::text
