#pragma once
// The generated Unicode tables (tools/gen_unicode.py writes unicode_tables.cpp
// and unicode_names_table.cpp from CPython 3.11, Unicode 14.0). Read them
// through text/unicode.h and text/character_names.h; this header is their layout.
#include <cstddef>
#include <cstdint>

namespace spinwatch::text::tables {

extern const char kPythonVersion[];   // the CPython that made the tables
extern const char kUnicodeVersion[];  // its Unicode version, "14.0.0"

// Bits of CharRecord::flags, each what CPython's str method of that name says
// of the one character (upper, lower: the Uppercase and Lowercase properties;
// title: a title-case letter; cased, case_ignorable: as the final-sigma rule
// and title() see them; word: a letter, a digit of any script, or '_').
enum Flag : std::uint32_t {
  kAlpha = 1u << 0,
  kDecimal = 1u << 1,
  kDigit = 1u << 2,
  kNumeric = 1u << 3,
  kSpace = 1u << 4,
  kPrintable = 1u << 5,
  kUpper = 1u << 6,
  kLower = 1u << 7,
  kTitle = 1u << 8,
  kCased = 1u << 9,
  kCaseIgnorable = 1u << 10,
  kXidStart = 1u << 11,
  kXidContinue = 1u << 12,
  kLineBreak = 1u << 13,
  kWord = 1u << 14,
  // The mapping of that kind gives several code points: its field is then
  // (offset in the extra code points << 2) | count.
  kLowerExtended = 1u << 15,
  kUpperExtended = 1u << 16,
  kTitleExtended = 1u << 17,
  kFoldExtended = 1u << 18,
};

// One distinct set of answers. A mapping field that is not extended is the
// distance from the code point to its one-character mapping.
struct CharRecord {
  std::uint32_t flags;
  std::int32_t lower, upper, title, fold;
  std::int8_t decimal;  // the digit's value, or -1
};

// The record of code point `c` (any value; above U+10FFFF answers as a
// noncharacter does).
const CharRecord& record(char32_t c);
// The code points of an extended mapping field.
const char32_t* case_extra(std::int32_t field);

// Names made of a prefix and the code point in hex, over [first, last].
struct NameRange {
  const char* prefix;
  char32_t first, last;
};

// The names and aliases, word-coded (see tools/gen_unicode.py, write_names).
struct NameTables {
  const char* words;
  const std::uint16_t* word_offsets;
  std::size_t word_count;
  const unsigned char* entries;
  std::size_t entries_size;
  const NameRange* unified;  // the CJK unified ideographs (no prefix stored)
  std::size_t unified_count;
  const NameRange* ranges;
  std::size_t range_count;
};
const NameTables& name_tables();

}  // namespace spinwatch::text::tables
