// The generated tables against CPython's answers for every code point
// (tests/fixtures/text/, written by tools/gen_unicode.py).
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/case_mapping.h"
#include "text/character_names.h"
#include "text/str_predicates.h"
#include "text/utf8.h"

namespace spinwatch::text {
namespace {

std::vector<std::string> fixture_lines(const std::string& name) {
  std::ifstream in(std::string(SPINWATCH_FIXTURES_DIR) + "/text/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing " << name << " (run tools/gen_unicode.py)";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// A golden mapping ("=", "+32", "0053 0053") for code point `c`, as UTF-8.
std::string expected_mapping(char32_t c, const std::string& field) {
  if (field == "=") return utf8(c);
  if (field[0] == '+' || field[0] == '-') return utf8(static_cast<char32_t>(c + std::stol(field)));
  std::string out;
  std::stringstream in(field);
  for (std::string hex; in >> hex;)
    append_utf8(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
  return out;
}

// The letters of the golden tests field that our functions give for `c`.
std::string test_letters(char32_t c) {
  const std::string s = utf8(c);
  const std::string final_sigma = "\xCF\x82", sigma = "\xCE\xA3";
  auto ends_with = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  const std::pair<char, bool> tests[] = {
      {'a', is_alpha(s)},
      {'d', is_decimal(s)},
      {'g', is_digit(s)},
      {'n', is_numeric(s)},
      {'s', is_space(s)},
      {'p', is_printable(s)},
      {'U', is_upper(s)},
      {'L', is_lower(s)},
      {'T', is_title(s)},
      {'A', is_alnum(s)},
      {'i', is_identifier(s)},
      {'c', is_identifier("a" + s)},
      {'b', is_line_break(c)},
      {'<', ends_with(to_lower("A" + s + sigma), final_sigma)},
      {'>', ends_with(to_lower(s + sigma), final_sigma)},
      {'^', to_lower("A" + sigma + s).compare(0, 3, "a" + final_sigma) == 0},
      {'t', ends_with(to_title("a" + s + "b"), "b")},
  };
  std::string letters;
  for (const auto& [letter, value] : tests)
    if (value) letters += letter;
  return letters.empty() ? "-" : letters;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(UnicodeTables, EveryCodePointAnswersAsCPython) {
  auto lines = fixture_lines("unicode.txt");
  ASSERT_GT(lines.size(), 1000u);
  int failures = 0;
  char32_t next = 0;
  for (const std::string& line : lines) {
    auto f = split_tabs(line);
    ASSERT_EQ(f.size(), 10u) << line;
    const auto first = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    const auto last =
        static_cast<char32_t>(std::stoul(f[0].substr(f[0].find('-') + 1), nullptr, 16));
    ASSERT_EQ(first, next) << "runs must cover every code point: " << line;
    next = last + 1;
    // Answers depend on the code point's record alone (mappings are stored as
    // distances). Past the BMP, where runs of unassigned code points are long,
    // a code point that has the record of the one before it in the same run is
    // checked by that alone, which keeps the test quick under the sanitizers.
    const tables::CharRecord* previous = nullptr;
    for (char32_t c = first; c <= last && failures < 20; ++c) {
      const tables::CharRecord* record = &tables::record(c);
      if (c > 0xFFFF && record == previous) continue;
      previous = record;
      const std::string s = utf8(c);
      const std::pair<const char*, std::string> answers[] = {
          {"tests", test_letters(c)}, {"lower", to_lower(s)},        {"upper", to_upper(s)},
          {"title", to_title(s)},     {"capitalize", capitalize(s)}, {"swapcase", swap_case(s)},
          {"casefold", casefold(s)},
      };
      for (std::size_t i = 0; i < std::size(answers); ++i) {
        const std::string expected = i == 0 ? f[1] : expected_mapping(c, f[1 + i]);
        if (answers[i].second != expected) {
          ADD_FAILURE() << hex(c) << " " << answers[i].first << ": " << answers[i].second
                        << ", CPython " << expected << " (golden " << f[1 + i] << ")";
          ++failures;
        }
      }
      const int decimal = f[8] == "-" ? -1 : std::stoi(f[8]);
      if (decimal_value(c) != decimal) {
        ADD_FAILURE() << hex(c) << " decimal value " << decimal_value(c) << ", CPython " << decimal;
        ++failures;
      }
      // repr() shows a character itself when it is printable (and no backslash).
      if ((is_printable_char(c) && c != '\\') != (f[9] == "r")) {
        ADD_FAILURE() << hex(c) << " repr " << (is_printable_char(c) ? "shows" : "escapes")
                      << " it, CPython does not";
        ++failures;
      }
    }
  }
  EXPECT_EQ(next, 0x110000u) << "runs must end at U+10FFFF";
}

TEST(UnicodeTables, WhatTheIssueNamed) {
  EXPECT_EQ(to_upper("\xC3\x9F"), "SS");                        // ß
  EXPECT_EQ(to_lower("\xCE\x91\xCE\xA3"), "\xCE\xB1\xCF\x82");  // ΑΣ -> ας
  EXPECT_EQ(to_title("\xC7\x85"), "\xC7\x85");                  // ǅ stays
  EXPECT_EQ(casefold("\xEF\xAC\x81"), "fi");                    // ﬁ
  EXPECT_TRUE(is_digit("\xC2\xB2"));                            // ²
  EXPECT_FALSE(is_decimal("\xC2\xB2"));
  EXPECT_TRUE(is_numeric("\xC2\xBD"));  // ½
  EXPECT_FALSE(is_digit("\xC2\xBD"));
  EXPECT_FALSE(is_printable_char(0x1FAE8));  // new in Unicode 15.0: unassigned in 14.0
  EXPECT_FALSE(is_alpha("\xF0\x9F\xAB\xA8"));
  EXPECT_STREQ(tables::kUnicodeVersion, "14.0.0");
}

TEST(CharacterNames, MatchCPythonEscapes) {
  auto lines = fixture_lines("names.txt");
  ASSERT_GT(lines.size(), 1000u);
  for (const std::string& line : lines) {
    auto f = split_tabs(line);
    if (f.size() == 1) f.insert(f.begin(), "");  // the empty name
    ASSERT_EQ(f.size(), 2u) << line;
    auto c = lookup_character_name(f[0]);
    if (f[1] == "-")
      EXPECT_FALSE(c) << "\\N{" << f[0] << "} gives " << hex(c.value_or(0))
                      << ", CPython refuses it";
    else
      EXPECT_EQ(c.value_or(0), std::stoul(f[1], nullptr, 16)) << "\\N{" << f[0] << "}";
  }
}

}  // namespace
}  // namespace spinwatch::text
