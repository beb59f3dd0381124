// Blocks formed from depths, output lines among statements, statements over
// several code lines, and the block structures preparation refuses.

#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

// Each string is a depth, a colon and the content; `%` marks code, and other content is output
// that ends in a line feed. A body is the run of deeper lines under its opener, which is why `end`
// may be left out. In the nested loops, `2:{{x}}{{y}}` belongs to the inner loop and `1:-` to the
// outer one, so the dash appears once for each x, after `ac` and `ad`, then again after `bc` and
// `bd`.
TEST(Blocks, BodiesComeFromDepths) {
  check({
      {{"0:% for x in [1, 2]:", "1:x={{x}}", "0:% end", "0:done"}, "x=1\nx=2\ndone\n"},
      {{"0:% if 0:", "1:a", "0:% else:", "1:b", "0:% end"}, "b\n"},
      {{"0:% if 1:", "1:a", "0:% else:", "1:b", "0:% end"}, "a\n"},
      {{"0:% x = 3", "0:% if x < 2:", "1:small", "0:% elif x < 5:", "1:medium",
        "0:% else:", "1:large"},
       "medium\n"},
      {{"0:% for x in 'ab':", "1:% for y in 'cd':", "2:{{x}}{{y}}", "1:% end", "1:-", "0:% end"},
       "ac\nad\n-\nbc\nbd\n-\n"},
      // An opener with no deeper line has an empty body.
      {{"0:% if 1:", "0:% end", "0:after"}, "after\n"},
      {{"0:% for x in [1]:", "0:% else:", "1:else ran"}, "else ran\n"},
      {{"0:% def f():", "0:[{{f()}}]"}, "[]\n"},
      // A block without `end` runs to the end of the template.
      {{"0:% if 0:", "1:hidden", "1:also hidden"}, ""},
      // One-line compound statements; lines holding nothing below them do not count.
      {{"0:% if 1: x = 1; y = 2", "0:{{x}}{{y}}"}, "12\n"},
      {{"0:% for i in [1, 2]: last = i", "1:%", "0:{{last}}"}, "2\n"},
      {{"0:% if 0: x = 1", "0:% else: x = 2", "0:{{x}}"}, "2\n"},
      // Empty statements between semicolons are ignored (`% end; x = 1`).
      {{"0:% if 1:", "1:% pass", "0:% ; x = 1", "0:{{x}}"}, "1\n"},
      {{"0:% ;;", "0:% x = 1;", "0:{{x}}"}, "1\n"},
      // A name that is never reached does no harm.
      {{"0:% if 0:", "1:{{missing}}", "0:% end", "0:ok"}, "ok\n"},
  });
}

TEST(Blocks, StatementsOverSeveralLines) {
  check({
      {{"0:% x = [1,", "0:%      2,", "0:%      3]", "0:{{x}}"}, "[1, 2, 3]\n"},
      // Lines holding nothing may stand between the parts.
      {{"0:% d = {'a': (1,", "0:%", "0:%   2)}", "0:{{!d}}"}, "{'a': (1, 2)}\n"},
      // The joined statement sits at the depth of its first line.
      {{"0:% if (1 and", "0:%     2):", "1:yes"}, "yes\n"},
      // Errors name the line of the innermost expression.
      {{"0:% x = (1 +", "0:%      2 +", "0:%      undefined)"},
       "error: line 3: NameError: name 'undefined' is not defined"},
      {{"0:% x = [1,", "0:text", "0:% 2]"},
       "error: line 2: SyntaxError: text inside an unfinished statement: the statement begun on "
       "line 1 has a bracket still open"},
      {{"0:% x = (1,"}, "error: line 1: SyntaxError: '(' was never closed"},
  });
}

// The expected text fixes the line blamed as well as the message. A misplaced `else` is reported
// at its own line, but a `try` without a handler is reported at the `try`, although the fault
// shows only once its body has ended.
TEST(Blocks, RefusedStructures) {
  check({
      {{"0:% else:", "1:x"},
       "error: line 1: SyntaxError: 'else' does not continue any 'if', 'for', 'while' or 'try' "
       "block at the same depth"},
      {{"0:% if 1:", "1:a", "0:% else:", "1:b", "0:% else:", "1:c"},
       "error: line 5: SyntaxError: 'else' does not continue any 'if', 'for', 'while' or 'try' "
       "block at the same depth"},
      {{"0:% if 1:", "1:a", "0:% elif 1:", "1:b", "1:% elif 0:"},
       "error: line 5: SyntaxError: 'elif' does not continue any 'if', 'for', 'while' or 'try' "
       "block at the same depth"},
      {{"0:% try:", "1:a", "0:% finally:", "1:b", "0:% except Exception:", "1:c"},
       "error: line 5: SyntaxError: 'except' does not continue any 'try' block at the same depth"},
      {{"0:% try:", "1:% pass"},
       "error: line 1: SyntaxError: expected 'except' or 'finally' block after 'try'"},
      {{"0:% try:", "1:% pass", "0:% except:", "1:% pass", "0:% except KeyError:", "1:% pass"},
       "error: line 5: SyntaxError: default 'except:' must be last"},
      {{"0:% try:", "1:% pass", "0:% except Foo:", "1:% pass"},
       "error: line 3: SyntaxError: 'Foo' is not an exception that templates can catch; use one "
       "of Exception, NameError, KeyError, IndexError, TypeError, ValueError, ZeroDivisionError, "
       "AttributeError, OverflowError, RecursionError, MemoryError"},
      {{"0:% if 1: x = 1", "1:% y = 2"},
       "error: line 2: SyntaxError: this line lies inside the 'if' whose body already stands on "
       "its opener's line"},
      {{"0:% x = 1", "1:deeper"},
       "error: line 2: SyntaxError: this line lies deeper than the line before it, but no "
       "statement there opens a block"},
      {{"0:% break"}, "error: line 1: SyntaxError: 'break' outside loop"},
      {{"0:% continue"}, "error: line 1: SyntaxError: 'continue' not properly in loop"},
      {{"0:% return 1"}, "error: line 1: SyntaxError: 'return' outside function"},
      {{"0:% for x in [1]:", "1:% def g():", "2:% break"},
       "error: line 3: SyntaxError: 'break' outside loop"},
      {{"0:% x = 1; if x: y = 2"},
       "error: line 1: SyntaxError: 'if' can only begin a statement of its own, not follow "
       "another on its line"},
      {{"0:% def f(*a):", "1:% pass"},
       "error: line 1: SyntaxError: '*' parameters are not supported in templates"},
      {{"0:% def f(a, a):", "1:% pass"},
       "error: line 1: SyntaxError: duplicate argument 'a' in function definition"},
      {{"0:% def f(a=1, b):", "1:% pass"},
       "error: line 1: SyntaxError: non-default argument follows default argument"},
      {{"0:% f() = 1"}, "error: line 1: SyntaxError: cannot assign to function call"},
      {{"0:% x.y = 1"},
       "error: line 1: SyntaxError: cannot assign to an attribute in templates; only names, list "
       "items and dict keys can be assigned"},
      {{"0:% 1 += 1"},
       "error: line 1: SyntaxError: 'literal' is an illegal expression for augmented assignment"},
  });
}

TEST(Blocks, RefusedWordsNameTheWord) {
  for (std::string word : {"with", "class", "import", "from", "global", "nonlocal", "yield",
                           "async", "await", "raise", "assert"}) {
    // These three words get a complete Python statement, the others are just followed by ` x`. The
    // message has the same form for all of them, so the refusal depends on the word and not on
    // what comes after it.
    std::string statement = word == "with"    ? "with x as y:"
                            : word == "class" ? "class A:"
                            : word == "from"  ? "from os import path"
                                              : word + " x";
    EXPECT_EQ(render({"0:% " + statement, "1:body"}),
              "error: line 1: SyntaxError: '" + word + "' is not supported in templates")
        << statement;
  }
  // The word is also refused inside an expression, not just at the start of a statement.
  EXPECT_EQ(render({"0:% x = 1", "0:% y = (yield)"}),
            "error: line 2: SyntaxError: 'yield' is not supported in templates");
}

TEST(Blocks, PreparationIsAllOrNothing) {
  // A fault on the last line fails preparation before anything runs.
  Namespace env;
  int calls = 0;
  // The function holds a reference to the local counter, so it may be called only while this test
  // is running.
  env.set("touch", native_function("touch", [&](CallContext&, Args&) {
            ++calls;
            return Value();
          }));
  EXPECT_EQ(render({"0:% touch()", "0:text", "0:% x = = 1"}, env),
            "error: line 3: SyntaxError: invalid syntax at '='");
  // The error text alone could not prove the point, because a program that fails halfway also
  // renders to just its error. Only the counter tells a refused program from one that ran `touch`
  // first.
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace spinwatch::lang::testing
