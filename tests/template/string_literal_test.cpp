#include "template/string_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spinwatch::template_ {
namespace {

constexpr std::size_t NONE = std::string::npos;

struct LiteralCase {
  std::string text;
  std::size_t end;  // NONE: no literal at 0
};

TEST(StringLiteral, FormsInOrder) {
  const std::vector<LiteralCase> cases = {
      // empty: two quotes not followed by a third
      {"''", 2},
      {"\"\" x", 2},
      {"'\"", NONE},
      // three or five quotes start no form; six are the empty tripled form,
      // which wins over a tripled literal of seven
      {"'''", NONE},
      {"'''''", NONE},
      {"''''''", 6},
      {"\"\"\"\"\"\"", 6},
      {"'''''''", 6},
      // quoted: escapes, the other quote, raw line feeds inside
      {"'abc' x", 5},
      {"\"it's\"", 6},
      {"'a\\'b'", 6},
      {"'a\\\\'", 5},
      {"'a\nb'", 5},
      {"'abc", NONE},
      {"'a\\\nb'", NONE},
      {"'a\\", NONE},
      // tripled: quotes and line feeds inside, first closing three
      {"'''a'b'''", 9},
      {"'''a'''b'''", 7},
      {"\"\"\"x\n\"\"\" y", 8},
      {"'''\\''''", 8},
      {"'''a\\\n'''", NONE},
      {"''''", NONE},
      // prefixes of u, r, b in either case and any number
      {"r'x'", 4},
      {"Rb'x'", 5},
      {"bUr\"x\"", 6},
      {"uu''", 4},
      {"f'x'", NONE},
      {"rx'y'", NONE},
      {"r", NONE},
      {"x", NONE},
  };
  for (const auto& c : cases) {
    auto end = match_string_literal(c.text, 0);
    EXPECT_EQ(end.value_or(NONE), c.end) << "text: " << c.text;
  }
}

TEST(StringLiteral, StartsAtTheGivenPlace) {
  EXPECT_EQ(match_string_literal("x = 'a' + b'c'", 4).value_or(NONE), 7u);
  EXPECT_EQ(match_string_literal("x = 'a' + b'c'", 10).value_or(NONE), 14u);
}

TEST(StringLiteral, TripledLiteralMayRunOnToLaterQuotes) {
  EXPECT_EQ(string_literal_ends("'''a''' b ''' c", 0), (std::vector<std::size_t>{7, 13}));
  // An escaped quote cannot begin the closing three; four quotes in a row
  // close after the first and after the second.
  EXPECT_EQ(string_literal_ends("'''a\\''''x'''", 0), (std::vector<std::size_t>{9, 13}));
  EXPECT_EQ(string_literal_ends("'''a''''", 0), (std::vector<std::size_t>{7, 8}));
  // Other forms have one end only.
  EXPECT_EQ(string_literal_ends("'a' 'b'", 0), (std::vector<std::size_t>{3}));
  EXPECT_TRUE(string_literal_ends("'a", 0).empty());
}

}  // namespace
}  // namespace spinwatch::template_
