#include "text/case_mapping.h"

#include <gtest/gtest.h>

#include "support/golden_file.h"
#include "text/str_predicates.h"

namespace spinwatch::text {
namespace {

// Whole strings, where context counts (final sigma, title() runs), against
// CPython's answers written by tools/oracle.py.
TEST(CaseMapping, StringsMatchCPython) {
  auto rows = lang::lib::testing::read_golden("unicode.txt");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.fields.size(), 9u) << "line " << row.line;
    const std::string& s = row.fields[0];
    EXPECT_EQ(to_upper(s), row.fields[1]) << s << ".upper()";
    EXPECT_EQ(to_lower(s), row.fields[2]) << s << ".lower()";
    EXPECT_EQ(to_title(s), row.fields[3]) << s << ".title()";
    EXPECT_EQ(capitalize(s), row.fields[4]) << s << ".capitalize()";
    EXPECT_EQ(swap_case(s), row.fields[5]) << s << ".swapcase()";
    EXPECT_EQ(casefold(s), row.fields[6]) << s << ".casefold()";
    std::string tests;
    for (bool t : {is_alnum(s), is_alpha(s), is_digit(s), is_lower(s), is_space(s), is_title(s),
                   is_upper(s)})
      tests += t ? '1' : '0';
    EXPECT_EQ(tests, row.fields[7])
        << s << " isalnum isalpha isdigit islower isspace istitle isupper";
    tests.clear();
    for (bool t : {is_ascii(s), is_decimal(s), is_identifier(s), is_numeric(s), is_printable(s)})
      tests += t ? '1' : '0';
    EXPECT_EQ(tests, row.fields[8]) << s << " isascii isdecimal isidentifier isnumeric isprintable";
  }
}

// Comment names are lower-cased with these tables: the default mapping, the
// same on every machine (no Turkish dotless i).
TEST(CaseMapping, CommentNamesLowerCaseWithoutLocale) {
  const std::pair<std::string, std::string> cases[] = {
      {"ARTIST", "artist"},
      {"TrackNumber", "tracknumber"},
      {"I", "i"},
      {"\xC4\xB0", "i\xCC\x87"},           // İ
      {"\xC3\x84RTIST", "\xC3\xA4rtist"},  // Ä
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ
      {"\xC7\x85", "\xC7\x86"},                      // title-case Dž
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_lower(input), expected) << input;
}

}  // namespace
}  // namespace spinwatch::text
