/*
 * Checks case mapping and character tests on UTF-8 strings against golden rows from CPython, one
 * string per row with its five mapped forms and a string of test flags, then decimal digit values
 * for single code points.
 */
#include "lang/lib/unicode_text.h"

#include <gtest/gtest.h>

#include "lang/lib/golden_file.h"

namespace spinwatch::lang::lib {
namespace {

TEST(UnicodeText, CaseMappingAndTestsMatchCPython) {
  auto rows = testing::read_golden("unicode.txt");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.fields.size(), 7u) << "line " << row.line;
    const std::string& s = row.fields[0];
    EXPECT_EQ(to_upper(s), row.fields[1]) << s << ".upper()";
    EXPECT_EQ(to_lower(s), row.fields[2]) << s << ".lower()";
    EXPECT_EQ(to_title(s), row.fields[3]) << s << ".title()";
    EXPECT_EQ(capitalize(s), row.fields[4]) << s << ".capitalize()";
    EXPECT_EQ(swap_case(s), row.fields[5]) << s << ".swapcase()";
    // The flags are joined in the order of the golden column, so the list below must keep its
    // order. For "abc" it gives "1101000": alphanumeric, alphabetic and lower.
    std::string tests;
    for (bool t : {is_alnum(s), is_alpha(s), is_digit(s), is_lower(s), is_space(s), is_title(s),
                   is_upper(s)})
      tests += t ? '1' : '0';
    EXPECT_EQ(tests, row.fields[6])
        << s << " isalnum isalpha isdigit islower isspace istitle isupper";
  }
}

TEST(UnicodeText, DecimalDigitsOfAnyScript) {
  EXPECT_EQ(decimal_value(U'7'), 7);
  EXPECT_EQ(decimal_value(U'\u0663'), 3);   // Arabic-Indic three
  EXPECT_EQ(decimal_value(U'\u00B2'), -1);  // superscript two is a digit, not decimal
  EXPECT_EQ(decimal_value(U'x'), -1);
}

}  // namespace
}  // namespace spinwatch::lang::lib
