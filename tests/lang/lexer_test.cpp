// Literal forms and the tokens templates refuse; expected values are CPython's.

#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

struct Case {
  const char* source;
  const char* expected;
};

// Sources go through eval as whole expressions, so a literal is checked by the value it produces,
// not by its token.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(eval(c.source), c.expected) << c.source;
}

// An underscore may stand between digits or right after a prefix, as in 0x_ff, but not at the end
// and not doubled. Leading zeros are accepted only when the whole number is zero: 00 is 0, while
// 0123 is refused. Hexadecimal literals follow the signed limit too, so sixteen f digits are too
// large instead of meaning -1.
TEST(Lexer, NumberForms) {
  check({
      {"0x1F, 0o17, 0b101, 1_000_000, 0x_ff, 0XFF, 0B1, 0O7, 00, 0",
       "(31, 15, 5, 1000000, 255, 255, 1, 7, 0, 0)"},
      {"1_0.5, 1e1_0, .5, 5., 1E3, 1.5e-3, 1_0e-2, 1.e5",
       "(10.5, 10000000000.0, 0.5, 5.0, 1000.0, 0.0015, 0.1, 100000.0)"},
      {"0xffffffffffffffff", "error: line 1: OverflowError: integer literal too large for 64 bits"},
      {"9223372036854775808",
       "error: line 1: OverflowError: integer literal too large for 64 bits"},
      {"-9223372036854775809",
       "error: line 1: OverflowError: integer literal too large for 64 bits"},
      {"0b102", "error: line 1: SyntaxError: invalid digit '2' in binary literal"},
      {"0x", "error: line 1: SyntaxError: invalid hexadecimal literal"},
      {"1_", "error: line 1: SyntaxError: invalid decimal literal"},
      {"1__0", "error: line 1: SyntaxError: invalid decimal literal"},
      {"1e", "error: line 1: SyntaxError: invalid decimal literal"},
      {"12abc", "error: line 1: SyntaxError: invalid decimal literal"},
      {"0123",
       "error: line 1: SyntaxError: leading zeros in decimal integer literals are not permitted; "
       "use an 0o prefix for octal integers"},
      {"1j", "error: line 1: SyntaxError: complex numbers are not supported in templates"},
  });
}

// Backslashes are doubled here for C++, so the language sees half of them. An octal escape takes
// at most three digits: \1234 is \123, the letter S, followed by a plain 4. \777 is 511, which is
// U+01FF in a string, but in bytes only the low eight bits remain, 255.
TEST(Lexer, StringForms) {
  // An unknown escape such as \q keeps its backslash. Positions in the unicode errors count from
  // the start of the literal's content: \x4 fills positions 0 to 2.
  check({
      {"'a' 'b' \"c\", '''tri'ple''', \"\"\"x\"y\"\"\"", "('abc', \"tri'ple\", 'x\"y')"},
      {"'''line1\nline2'''", "'line1\\nline2'"},
      {"'\\a\\b\\f\\n\\r\\t\\v\\0\\101\\x41\\u00e9\\U0001F600\\N{BULLET}\\q\\\\'",
       "'\\x07\\x08\\x0c\\n\\r\\t\\x0b\\x00AAé😀•\\\\q\\\\'"},
      {"b'\\x00\\xff\\101\\n\\q', rb'\\n\\x', Rb'a', bR'b', BR'c', rB'd', U'u', R'\\d'",
       "(b'\\x00\\xffA\\n\\\\q', b'\\\\n\\\\x', b'a', b'b', b'c', b'd', 'u', '\\\\d')"},
      {"'\\777', b'\\777', '\\1234'", "('ǿ', b'\\xff', 'S4')"},
      {"'ä', 'Ω' + 'x'", "('ä', 'Ωx')"},
      {"f'x'", "error: line 1: SyntaxError: f-strings are not supported"},
      {"RF'x'", "error: line 1: SyntaxError: f-strings are not supported"},
      {"'abc", "error: line 1: SyntaxError: unterminated string literal (detected at line 1)"},
      {"'ab\nc'", "error: line 1: SyntaxError: unterminated string literal (detected at line 1)"},
      {"'''abc",
       "error: line 1: SyntaxError: unterminated triple-quoted string literal (detected at line "
       "1)"},
      {"'\\x4'",
       "error: line 1: SyntaxError: (unicode error) 'unicodeescape' codec can't decode bytes in "
       "position 0-2: truncated \\xXX escape"},
      {"'\\N{NO SUCH NAME}'",
       "error: line 1: SyntaxError: (unicode error) 'unicodeescape' codec can't decode bytes in "
       "position 0-15: unknown Unicode character name"},
      {"'\\U00110000'",
       "error: line 1: SyntaxError: (unicode error) 'unicodeescape' codec can't decode bytes in "
       "position 0-9: illegal Unicode character"},
      {"b'é'", "error: line 1: SyntaxError: bytes can only contain ASCII literal characters"},
      {"u'a' b'b'", "error: line 1: SyntaxError: cannot mix bytes and nonbytes literals"},
  });
}

// The names a, b and x are not defined, yet a SyntaxError is expected and not a NameError. The
// refusal therefore comes before names are looked up.
TEST(Lexer, RefusedTokens) {
  check({
      {"a \\",
       "error: line 1: SyntaxError: a backslash cannot continue a code line here; to go on "
       "over several lines, put the expression in brackets ( ) and end the line with the "
       "bracket open"},
      {"1 $ 2", "error: line 1: SyntaxError: invalid character '$' (U+0024)"},
      {"1 → 2", "error: line 1: SyntaxError: invalid character '→' (U+2192)"},
      {"(x := 1)", "error: line 1: SyntaxError: ':=' is not supported in templates"},
      {"a @ b", "error: line 1: SyntaxError: '@' is not supported in templates"},
      {"{1, 2}", "error: line 1: SyntaxError: sets are not supported in templates"},
  });
}

// The name is looked up only when the statement runs, so its line must stay with the expression
// after preparation.
TEST(Lexer, LinesInsideTripleQuotedStringsCount) {
  // A literal over a line break reaches the language in one statement; the
  // error's line follows the line feeds inside it.
  EXPECT_EQ(render({"0:% x = '''a\nb''' + undefined"}),
            "error: line 2: NameError: name 'undefined' is not defined");
}

}  // namespace
}  // namespace spinwatch::lang::testing
