#pragma once
// What one code point is, as CPython 3.11's str methods see it (Unicode 14.0,
// from the generated tables). Text-level questions are in text/str_predicates.h,
// case mapping in text/case_mapping.h.
#include <cstddef>
#include <string_view>

#include "text/unicode_tables.h"

namespace spinwatch::text {

inline bool has_flag(char32_t c, std::uint32_t flag) {
  return (tables::record(c).flags & flag) != 0;
}

// Whitespace as str.isspace(), split() and strip() see it.
inline bool is_space_char(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  return has_flag(c, tables::kSpace);
}
// A line boundary of str.splitlines().
inline bool is_line_break(char32_t c) { return has_flag(c, tables::kLineBreak); }
// A letter or digit of any script, or '_'.
inline bool is_word_char(char32_t c) { return has_flag(c, tables::kWord); }
// Identifier characters (XID_Start, XID_Continue; '_' only continues here).
inline bool is_xid_start(char32_t c) { return has_flag(c, tables::kXidStart); }
inline bool is_xid_continue(char32_t c) { return has_flag(c, tables::kXidContinue); }
// str.isprintable() of the one character: repr() escapes the others.
inline bool is_printable_char(char32_t c) { return has_flag(c, tables::kPrintable); }

// Does a word character start at `pos` of `text` (which may hold bytes that
// are not UTF-8: they are no word characters)?
bool word_char_at(std::string_view text, std::size_t pos);

// The value of a decimal digit of any script (int('٣') is 3), or -1.
inline int decimal_value(char32_t c) { return tables::record(c).decimal; }

}  // namespace spinwatch::text
