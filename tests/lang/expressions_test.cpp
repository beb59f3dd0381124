// Expressions against the values CPython gives (repr of the result), and the
// errors they raise. Builtins are left out: their tables live with the library.

#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

struct Case {
  const char* expression;
  const char* expected;
};

// Expressions parted by commas form one tuple, so a single case can cover several values and its
// expected text is the tuple's repr. A mismatch does not stop the loop; the expression printed
// with it tells which case failed.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

// Floor division rounds toward minus infinity and the remainder takes the divisor's sign: 7 // -2
// is -4, and 7 % -3 is -2 because 7 = -3 * -3 - 2. A power binds tighter than a minus on its left,
// so -2 ** 2 is -(2 ** 2), or -4.
TEST(Expressions, Arithmetic) {
  // The smallest integer needs care. Its digits without the sign, 9223372036854775808, are one
  // past the largest 64-bit value and are refused as a literal, so the minus and the digits have
  // to be taken together. A float product that grows too large becomes inf, whereas an integer
  // that does so is an error.
  check({
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 // 2, -7 // 2, 7 // -2, -7 % 3, 7 % -3", "(3, -4, -4, 2, -2)"},
      {"-7.5 // 2, -7.5 % 2, 7.0 % -3, 5 % 2.5", "(-4.0, 0.5, -2.0, 0.0)"},
      {"2 ** 10, 2 ** -1, (-2) ** 3, -2 ** 2, 2 ** 3 ** 2", "(1024, 0.5, -8, -4, 512)"},
      {"1 / 3, 10 / 2, 0.1 + 0.2", "(0.3333333333333333, 5.0, 0.30000000000000004)"},
      {"1e300 * 1e10, -1e300 * 1e10", "(inf, -inf)"},
      {"1 << 62, -1 >> 70, 5 >> 1, ~5, 6 & 3, 6 | 3, 6 ^ 3",
       "(4611686018427387904, -1, 2, -6, 2, 7, 5)"},
      {"True + True, ~True, True & False, True | 0, -True", "(2, -2, False, 1, -1)"},
      {"+3, -(-3), -0.0, +True", "(3, 3, -0.0, 1)"},
      {"9223372036854775807, -9223372036854775808", "(9223372036854775807, -9223372036854775808)"},
      {"-9223372036854775807 - 1", "-9223372036854775808"},
  });
}

// A chain compares neighbours and joins the results: 1 < 2 > 3 means 1 < 2 and 2 > 3, so it is
// False. `and` and `or` return one of their operands rather than a bool, which is why `0 or 3`
// gives 3.
TEST(Expressions, ComparisonsAndLogic) {
  // An integer and a float must be compared exactly. 9007199254740993 is 2 ** 53 + 1, which a
  // double cannot hold; converting it first would round it to 9007199254740992.0 and wrongly make
  // the two equal.
  check({
      {"1 < 2 < 3, 1 < 2 > 3, 3 > 2 == 2", "(True, False, True)"},
      {"1 == 1.0 == True, 1 != 1.0, 0.5 < 1 <= 1.0", "(True, False, True)"},
      {"'a' < 'b', 'é' > 'z', [1, 2] < [1, 3], (1, 2) < (1, 2, 0), [] < [0]",
       "(True, True, True, True, True)"},
      {"[1, [2]] == [1, [2]], [1] == (1,), {'a': 1} == {'a': 1.0}, None == 0",
       "(True, False, True, False)"},
      {"9007199254740993 == 9007199254740992.0, 2 ** 53 == 2.0 ** 53", "(False, True)"},
      {"'ab' in 'cabd', 1 in [1, 2], 3 not in (1, 2), 'k' in {'k': 1}, b'b' in b'abc'",
       "(True, True, True, True, True)"},
      {"None is None, 1 is not None, [] is []", "(True, True, False)"},
      {"1 and 2, 0 and 2, 0 or 3, '' or 'x', not 1, not ''", "(2, 0, 3, 'x', False, True)"},
      {"not 1 == 2, not (1 and 0)", "(True, True)"},
      {"1 if 0 else 2, 'y' if [0] else 'n', 1 if 0 else 2 if 0 else 3", "(2, 'y', 3)"},
  });
}

// Each operator against its neighbours in the precedence table, associativity
// and the places where `not` may not stand; values are CPython's.
TEST(Expressions, OperatorPrecedence) {
  // The bitwise case runs through the levels in turn: 1 * 2 is 2, 1 + 2 is 3, 4 << 3 is 32, 3 & 32
  // is 0, 2 ^ 0 is 2 and 1 | 2 is 3. `in` and `is not` share one level with `<` and `==`, so they
  // join the same chain. `not` binds looser than a comparison, so it cannot be the right operand
  // of `==`, `**` or a unary minus without brackets.
  check({
      {"(3 > 2) > 1, 3 > 2 > 1", "(False, True)"},
      {"1 < 2 == 2 in [2] is not None, 1 < 3 not in [3] == True", "(True, False)"},
      {"1 or 0 and 0, (1 or 0) and 0, not 0 and 0, not (0 and 0)", "(1, 0, 0, True)"},
      {"1 | 2 ^ 3 & 4 << 1 + 1 * 2, 6 ^ 3 | 5 & 12 >> 1 - 1 % 2", "(3, 5)"},
      {"1 - 2 - 3, 2 ** 2 ** 3, 100 // 10 // 3", "(-4, 256, 3)"},
      {"2 ** -1 ** 2, -2 ** -2, ~1 ** 2, not not 0", "(0.5, -0.25, -2, False)"},
      {"1 == not 2", "error: line 1: SyntaxError: invalid syntax at 'not'"},
      {"2 ** not 1", "error: line 1: SyntaxError: invalid syntax at 'not'"},
      {"-not 1", "error: line 1: SyntaxError: invalid syntax at 'not'"},
      {"1 < 2 not 3", "error: line 1: SyntaxError: invalid syntax at 'not'"},
  });
}

// Strings are indexed by code point and not by byte: 'h€llo'[1:3] is '€l' although the euro sign
// takes three bytes in UTF-8. Indexing bytes gives a number, 98 for b'abc'[1], while slicing gives
// bytes again. Slice bounds are clamped, so [1, 2, 3][-9:1] is [1], where a plain index outside
// the list would raise IndexError.
TEST(Expressions, SequencesAndSubscripts) {
  // Keys that compare equal are one key, whatever their type. {1: 'x', 1.0: 'y', True: 'z'} keeps
  // the first key, 1, with the last value, 'z'. In a comprehension the later `for` runs inside the
  // earlier one, so x = 2 is paired with 'a' and then with 'b'.
  check({
      {"'hello'[1], 'hello'[-1], 'hello'[1:3], 'hello'[::-1], 'hello'[::2]",
       "('e', 'o', 'el', 'olleh', 'hlo')"},
      {"'héllo'[1], 'héllo'[::-1], 'h€llo'[1:3], '😀x'[1]", "('é', 'olléh', '€l', 'x')"},
      {"[1, 2, 3, 4][1:], [1, 2, 3, 4][-2:], [1, 2, 3, 4][::-2], [1, 2, 3][5:], [1, 2, 3][-9:1]",
       "([2, 3, 4], [3, 4], [4, 2], [], [1])"},
      {"(1, 2, 3)[1:2], b'abc'[1], b'abc'[1:], b'abc'[-1]", "((2,), 98, b'bc', 99)"},
      {"{'a': 1, 'b': 2}['b'], {(1, 2): 3}[(1, 2)], {1: 'x'}[True], {1.0: 'f'}[1]",
       "(2, 3, 'x', 'f')"},
      {"{1: 'x', 1.0: 'y', True: 'z'}", "{1: 'z'}"},
      {"'a' + 'b', [1] + [2], (1,) + (2,), b'a' + b'b'", "('ab', [1, 2], (1, 2), b'ab')"},
      {"'ab' * 3, [0] * 3, 3 * 'x', 'x' * -1, (1,) * 2",
       "('ababab', [0, 0, 0], 'xxx', '', (1, 1))"},
      {"[x * 2 for x in [0, 1, 2]], [x for x in 'abcd' if x != 'b']",
       "([0, 2, 4], ['a', 'c', 'd'])"},
      {"{k: v for k, v in [(1, 2), (3, 4)]}, [(x, y) for x in [1, 2] for y in 'ab' if x > 1]",
       "({1: 2, 3: 4}, [(2, 'a'), (2, 'b')])"},
      {"[c for c in b'hi'], [k for k in {'a': 1, 'b': 2}]", "([104, 105], ['a', 'b'])"},
      {"(lambda x, y=2: x + y)(1), (lambda: 5)(), (lambda a, b: b)(b=1, a=2)", "(3, 5, 1)"},
  });
}

// Integers are signed 64-bit values, and a result outside that range raises OverflowError instead
// of wrapping. Negating the smallest integer, or dividing it by -1, would give 2 ** 63, one more
// than the largest value, so both are caught.
TEST(Expressions, Errors) {
  // Some messages describe an inner value rather than the operand as written. ['a'] >= [2] names
  // str and int, the first elements that differ, and (1, [2]) fails as a key because hashing a
  // tuple reaches the list inside it.
  check({
      {"9223372036854775807 + 1", "error: line 1: OverflowError: integer overflow"},
      {"-9223372036854775808 - 1", "error: line 1: OverflowError: integer overflow"},
      {"2 ** 63", "error: line 1: OverflowError: integer overflow"},
      {"1 << 63", "error: line 1: OverflowError: integer overflow"},
      {"-(-9223372036854775807 - 1)", "error: line 1: OverflowError: integer overflow"},
      {"(-9223372036854775807 - 1) // -1", "error: line 1: OverflowError: integer overflow"},
      {"10.0 ** 400", "error: line 1: OverflowError: (34, 'Numerical result out of range')"},
      {"1 / 0", "error: line 1: ZeroDivisionError: division by zero"},
      {"1 // 0", "error: line 1: ZeroDivisionError: integer division or modulo by zero"},
      {"1 % 0", "error: line 1: ZeroDivisionError: integer modulo by zero"},
      {"1.0 / 0", "error: line 1: ZeroDivisionError: float division by zero"},
      {"0 ** -1", "error: line 1: ZeroDivisionError: 0.0 cannot be raised to a negative power"},
      {"1 << -1", "error: line 1: ValueError: negative shift count"},
      {"'a' + 1", "error: line 1: TypeError: can only concatenate str (not \"int\") to str"},
      {"[] + 1", "error: line 1: TypeError: can only concatenate list (not \"int\") to list"},
      {"None + 1",
       "error: line 1: TypeError: unsupported operand type(s) for +: 'NoneType' and 'int'"},
      {"'a' * 1.5", "error: line 1: TypeError: can't multiply sequence by non-int of type 'float'"},
      {"-'a'", "error: line 1: TypeError: bad operand type for unary -: 'str'"},
      {"~1.5", "error: line 1: TypeError: bad operand type for unary ~: 'float'"},
      {"1 < 'a'",
       "error: line 1: TypeError: '<' not supported between instances of 'int' and 'str'"},
      {"[] <= ()",
       "error: line 1: TypeError: '<=' not supported between instances of 'list' and 'tuple'"},
      // The operator and the operands' order as written, also inside sequences.
      {"(1, 2) > 3",
       "error: line 1: TypeError: '>' not supported between instances of 'tuple' and 'int'"},
      {"['a'] >= [2]",
       "error: line 1: TypeError: '>=' not supported between instances of 'str' and 'int'"},
      {"{}[1:2]", "error: line 1: TypeError: unhashable type: 'slice'"},
      {"1 in 'a'",
       "error: line 1: TypeError: 'in <string>' requires string as left operand, not int"},
      {"1 in 5", "error: line 1: TypeError: argument of type 'int' is not iterable"},
      {"[1][5]", "error: line 1: IndexError: list index out of range"},
      {"(1,)[1]", "error: line 1: IndexError: tuple index out of range"},
      {"'abc'[10]", "error: line 1: IndexError: string index out of range"},
      {"b'ab'[5]", "error: line 1: IndexError: index out of range"},
      {"{}['x']", "error: line 1: KeyError: 'x'"},
      {"{}[[1]]", "error: line 1: TypeError: unhashable type: 'list'"},
      {"{(1, [2]): 0}", "error: line 1: TypeError: unhashable type: 'list'"},
      {"[1][1.0]", "error: line 1: TypeError: list indices must be integers or slices, not float"},
      {"'a'['b']", "error: line 1: TypeError: string indices must be integers, not 'str'"},
      {"[1][::0]", "error: line 1: ValueError: slice step cannot be zero"},
      {"5[0]", "error: line 1: TypeError: 'int' object is not subscriptable"},
      {"(1)(2)", "error: line 1: TypeError: 'int' object is not callable"},
      {"[x for x in 3]", "error: line 1: TypeError: 'int' object is not iterable"},
      {"album", "error: line 1: NameError: name 'album' is not defined"},
      {"{'a': 1}.b", "error: line 1: AttributeError: 'dict' object has no attribute 'b'"},
      {"(lambda x: x)()",
       "error: line 1: TypeError: <lambda>() missing 1 required positional argument: 'x'"},
  });
}

}  // namespace
}  // namespace spinwatch::lang::testing
