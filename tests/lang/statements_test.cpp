// Statements: assignment forms, loops, functions and scopes, try/except.
// Expected outputs are CPython's for the same program.

#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

// Augmented assignment depends on the kind of value. A list changes in place, so `a += [2]` shows
// through b and `xs *= 3` through ys; a tuple is replaced, so u keeps (1,) after `t += (2,)`.
TEST(Statements, Assignment) {
  check({
      {{"0:% a = b = [1]", "0:% a += [2]", "0:{{b}} {{a is b}}"}, "[1, 2] True\n"},
      {{"0:% a, b = 1, 2", "0:% a, b = b, a", "0:{{a}} {{b}}"}, "2 1\n"},
      {{"0:% (a, b), [c] = 'xy', (3,)", "0:{{a}}{{b}}{{c}}"}, "xy3\n"},
      {{"0:% d = {}", "0:% d['x'] = 1; d['y'] = [1, 2]", "0:% d['y'][0] = 9", "0:% del d['x']",
        "0:{{!d}}"},
       "{'y': [9, 2]}\n"},
      {{"0:% xs = [1, 2, 3]", "0:% del xs[0], xs[-1]", "0:{{xs}}"}, "[2]\n"},
      {{"0:% x = 0", "0:% x += 1; x *= 10; x -= 3; x //= 2; x %= 3; x **= 3", "0:{{x}}"}, "0\n"},
      {{"0:% x = 7", "0:% x /= 2", "0:% s = 'ab'", "0:% s *= 2", "0:{{x}} {{s}}"}, "3.5 abab\n"},
      {{"0:% t = u = (1,)", "0:% t += (2,)", "0:{{t}} {{u}}"}, "(1, 2) (1,)\n"},
      {{"0:% d = {'n': 1}", "0:% d['n'] += 5", "0:{{d['n']}}"}, "6\n"},
      {{"0:% xs = [0]", "0:% ys = xs", "0:% xs *= 3", "0:{{ys}}"}, "[0, 0, 0]\n"},
      {{"0:% a, b = [1, 2, 3]"},
       "error: line 1: ValueError: too many values to unpack (expected 2)"},
      {{"0:% a, b, c = 'ab'"},
       "error: line 1: ValueError: not enough values to unpack (expected 3, got 2)"},
      {{"0:% t = (1, 2)", "0:% t[0] = 5"},
       "error: line 2: TypeError: 'tuple' object does not support item assignment"},
      {{"0:% x = 5", "0:% del x", "0:{{x}}"}, "error: line 3: NameError: name 'x' is not defined"},
      {{"0:% del nothing"}, "error: line 1: NameError: name 'nothing' is not defined"},
      {{"0:% [][0] = 1"}, "error: line 1: IndexError: list assignment index out of range"},
  });
}

// A loop's else clause runs when the loop ends by itself, even after no pass at all, and is
// skipped by break. In the first case 2 is passed over and 5 breaks, so total is 1 + 3 + 4 = 8; if
// else ran, it would be -1.
TEST(Statements, Loops) {
  // The list that grows during its own loop still comes to an end, because only items below 10 add
  // another: 1 adds 11, 2 adds 12, and those two add nothing. For the dict that grows, the error
  // carries the line of the `for`, not the line that added the key.
  check({
      {{"0:% total = 0", "0:% for i in [1, 2, 3, 4, 5]:", "1:% if i == 2:", "2:% continue",
        "1:% if i == 5:", "2:% break", "1:% total += i", "0:% else:", "1:% total = -1",
        "0:{{total}}"},
       "8\n"},
      {{"0:% for i in []:", "1:% pass", "0:% else:", "1:empty"}, "empty\n"},
      {{"0:% n = 0", "0:% while n < 5:", "1:% n += 1", "0:% else:", "1:done {{n}}"}, "done 5\n"},
      {{"0:% n = 0", "0:% while True:", "1:% n += 1", "1:% if n > 2: break", "0:% else:", "1:never",
        "0:{{n}}"},
       "3\n"},
      {{"0:% for k, v in [('a', 1), ('b', 2)]:", "1:{{k}}={{v}}"}, "a=1\nb=2\n"},
      {{"0:% for c in 'hé':", "1:[{{c}}]"}, "[h]\n[é]\n"},
      // A list grows while it is walked, as in Python.
      {{"0:% xs = [1, 2]", "0:% for x in xs:", "1:% if x < 10: xs += [x + 10]", "0:{{xs}}"},
       "[1, 2, 11, 12]\n"},
      {{"0:% d = {'a': 1}", "0:% for k in d:", "1:% d['b'] = 2"},
       "error: line 2: RuntimeError: dictionary changed size during iteration"},
  });
}

// A closure holds the variable, not the value it had at definition: g is made while x is 1 but
// returns 2, because x is rebound before g is called.
TEST(Statements, FunctionsAndScopes) {
  // `2 in g` takes items off the generator until one matches, so it uses up 1 and 2 and leaves
  // [3]. Errors in matching arguments carry the line of the call, while an error raised in a body
  // carries the line inside that body.
  check({
      {{"0:% def f(a, b=2):", "1:% return a + b", "0:{{f(1)}} {{f(1, 3)}} {{f(b=5, a=1)}}"},
       "3 4 6\n"},
      {{"0:% def outer(n):", "1:% def inner(k):", "2:% return n * k", "1:% return inner",
        "0:{{outer(3)(4)}}"},
       "12\n"},
      // Globals are read when the function runs.
      {{"0:% x = 1", "0:% def f():", "1:% return x", "0:% x = 2", "0:{{f()}}"}, "2\n"},
      // Assignment anywhere in a function makes the name local.
      {{"0:% x = 1", "0:% def f():", "1:% y = x", "1:% x = 2", "1:% return y", "0:{{f()}}"},
       "error: line 3: UnboundLocalError: cannot access local variable 'x' where it is not "
       "associated with a value"},
      // Locals of a function do not leak into the environment.
      {{"0:% def f():", "1:% secret = 1", "0:% f()", "0:{{secret}}"},
       "error: line 4: NameError: name 'secret' is not defined"},
      {{"0:% def f(n):", "1:% return 1 if n <= 1 else n * f(n - 1)", "0:{{f(20)}}"},
       "2432902008176640000\n"},
      {{"0:% def f():", "1:% x = 1", "1:% def g():", "2:% return x", "1:% x = 2", "1:% return g()",
        "0:{{f()}}"},
       "2\n"},
      {{"0:% f = lambda x: lambda y: x + y", "0:{{f(1)(2)}}"}, "3\n"},
      // Defaults are evaluated once, at definition.
      {{"0:% def f(x=[]):", "1:% x += [1]", "1:% return x", "0:% f()", "0:{{f()}}"}, "[1, 1]\n"},
      {{"0:% def f():", "1:% pass", "0:{{f()}}|"}, "|\n"},
      // Comprehension variables stay private; the comprehension sees locals.
      {{"0:% k = 'outer'", "0:% ys = [k for k in [1, 2]]", "0:{{k}} {{ys}}"}, "outer [1, 2]\n"},
      {{"0:% def f(n):", "1:% return [i * n for i in [1, 2, 3]]", "0:{{f(2)}}"}, "[2, 4, 6]\n"},
      {{"0:% def f(n):", "1:% g = (i * n for i in [1, 2, 3])", "1:% return [x for x in g]",
        "0:{{f(3)}}"},
       "[3, 6, 9]\n"},
      {{"0:% g = (x for x in [1, 2, 3])", "0:{{2 in g}} {{[y for y in g]}}"}, "True [3]\n"},
      // Output inside a function appends when it runs, before the caller's line.
      {{"0:% def f():", "1:inside", "1:% return 'r'", "0:before {{f()}} after"},
       "inside\nbefore r after\n"},
      {{"0:% def f(a):", "1:% return a", "0:% f()"},
       "error: line 3: TypeError: f() missing 1 required positional argument: 'a'"},
      {{"0:% def f(a):", "1:% return a", "0:% f(1, 2)"},
       "error: line 3: TypeError: f() takes 1 positional argument but 2 were given"},
      {{"0:% def f(a, b=1):", "1:% return a", "0:% f(1, 2, 3)"},
       "error: line 3: TypeError: f() takes from 1 to 2 positional arguments but 3 were given"},
      {{"0:% def f(a):", "1:% return a", "0:% f(b=1)"},
       "error: line 3: TypeError: f() got an unexpected keyword argument 'b'"},
      {{"0:% def f(a):", "1:% return a", "0:% f(1, a=2)"},
       "error: line 3: TypeError: f() got multiple values for argument 'a'"},
      {{"0:% def f(a, b, c):", "1:% return a", "0:% f()"},
       "error: line 3: TypeError: f() missing 3 required positional arguments: 'a', 'b', and 'c'"},
      {{"0:% def f(a, b):", "1:% return a - b", "0:{{f(*[5, 2])}} {{f(**{'b': 1, 'a': 3})}}"},
       "3 2\n"},
      // The error names the innermost line, inside the called function.
      {{"0:% def f():", "1:% return g()", "0:% def g():", "1:% return undefined", "0:% f()"},
       "error: line 4: NameError: name 'undefined' is not defined"},
  });
}

// The finally clause runs however the try body is left: at its normal end, after a caught error,
// with an error passing through, and on return or continue. With i = 2 the continue skips the body
// line, yet "fin 2" is still output. The return in f() outputs "in finally" before the caller's
// line shows 1.
TEST(Statements, TryExcept) {
  // A KeyError shows as the repr of its key, so 'a' keeps its quotes, while the other errors show
  // their plain message. 2 ** 64 raises OverflowError, so integers do not grow without limit. The
  // else clause is skipped once an error has been caught; otherwise it runs before finally.
  check({
      {{"0:% try:", "1:% x = {}['a']", "0:% except KeyError as e:", "1:caught {{!e}}", "0:after"},
       "caught 'a'\nafter\n"},
      {{"0:% try:", "1:% [][1]", "0:% except (KeyError, IndexError) as e:", "1:{{e}}"},
       "list index out of range\n"},
      {{"0:% try:", "1:% 1 / 0", "0:% except ZeroDivisionError:", "1:zero", "0:% else:", "1:else",
        "0:% finally:", "1:finally"},
       "zero\nfinally\n"},
      {{"0:% try:", "1:% pass", "0:% except Exception:", "1:no", "0:% else:", "1:else",
        "0:% finally:", "1:finally"},
       "else\nfinally\n"},
      // Parents catch their children: LookupError's kinds under Exception.
      {{"0:% try:", "1:% undefined", "0:% except Exception as e:", "1:{{!e}}"},
       "name 'undefined' is not defined\n"},
      {{"0:% try:", "1:% 2 ** 64", "0:% except OverflowError:", "1:overflow"}, "overflow\n"},
      {{"0:% def f():", "1:% try:", "2:% return 1", "1:% finally:", "2:in finally", "0:{{f()}}"},
       "in finally\n1\n"},
      {{"0:% try:", "1:% try:", "2:% 1/0", "1:% finally:", "2:inner",
        "0:% except ZeroDivisionError:", "1:outer"},
       "inner\nouter\n"},
      {{"0:% for i in [1, 2, 3]:", "1:% try:", "2:% if i == 2: continue", "2:body {{i}}",
        "1:% finally:", "2:fin {{i}}"},
       "body 1\nfin 1\nfin 2\nbody 3\nfin 3\n"},
      // An error the handler does not name goes on.
      {{"0:% try:", "1:% {}['k']", "0:% except IndexError:", "1:no"},
       "error: line 2: KeyError: 'k'"},
      // `except ... as e` unbinds e after the clause.
      {{"0:% try:", "1:% 1/0", "0:% except ZeroDivisionError as e:", "1:% pass", "0:{{e}}"},
       "error: line 5: NameError: name 'e' is not defined"},
      {{"0:% try:", "1:% 1/0", "0:% except:", "1:bare"}, "bare\n"},
      // A raise inside a handler replaces the first error.
      {{"0:% try:", "1:% 1/0", "0:% except ZeroDivisionError:", "1:% [][0]"},
       "error: line 4: IndexError: list index out of range"},
  });
}

// None on its own renders as empty text but appears as None inside a list, because a list is shown
// by the repr of its items. The repr of it's uses double quotes, and escaping then turns both
// kinds of quote into entities. Bytes are decoded as UTF-8.
TEST(Statements, OutputConversion) {
  Namespace env;
  env.set("raw", Value::bytes("caf\xc3\xa9"));
  // Holding bytes that are not UTF-8 is no error in itself; the failure comes when a line outputs
  // them. The first program never names `bad`, so it renders with the value present.
  env.set("bad", Value::bytes("\xff"));
  auto program =
      compile(build_program({"0:{{'<a href=\"x\">'}} {{!'<b>'}} [{{None}}] {{raw}} {{1.0}} "
                             "{{[None, 'it\\'s']}}"}));
  std::vector<std::string> out;
  run(*program, env, out);
  // The pieces are joined before comparing, so the test does not depend on how many pieces a line
  // is split into.
  std::string text;
  for (const auto& p : out) text += p;
  EXPECT_EQ(text, "&lt;a href=&quot;x&quot;&gt; <b> [] café 1.0 [None, &quot;it&#039;s&quot;]\n");

  // The line appends nothing when one of its expressions fails.
  EXPECT_EQ(render({"0:before", "0:a {{'x'}} {{1/0}}"}, env),
            "error: line 2: ZeroDivisionError: division by zero");
  EXPECT_EQ(render({"0:{{bad}}"}, env),
            "error: line 1: UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position "
            "0: invalid start byte");
}

// Calls run() directly because render() returns only the error text once an Error is thrown. Here
// the vector belongs to the test, so what was appended before the throw can still be read.
TEST(Statements, PartialOutputIsNotAppendedOnFailure) {
  // The lines of a call inside the failing line have gone out; the line has not.
  auto program = compile(build_program(
      {"0:% def f():", "1:inner", "1:% return 1", "0:first", "0:{{'a'}} {{f()}} {{1/0}}"}));
  Namespace env;
  std::vector<std::string> out;
  EXPECT_THROW(run(*program, env, out), Error);
  std::string text;
  for (const auto& p : out) text += p;
  // The last line converts 'a', then f() sends out "inner" and returns 1, then 1/0 throws. The 'a'
  // and the 1 are dropped together with their line.
  EXPECT_EQ(text, "first\ninner\n");
}

TEST(Statements, OutputLinesOfACallInsideALineComeFirst) {
  // In the second case f() calls g(1) and g(2) before its own line can end, which gives g1, g2 and
  // f 1 2. Then g(3) gives g3, and the line that made both calls comes last.
  check({
      {{"0:% def f():", "1:inner {{1}} {{'<'}}", "1:% return 'x'",
        "0:outer {{f()}} {{-5}} {{True}}"},
       "inner 1 &lt;\nouter x -5 True\n"},
      // two levels, and two calls in one line: the lines in the order they end
      {{"0:% def g(n):", "1:g{{n}}", "1:% return n", "0:% def f():", "1:f {{g(1)}} {{g(2)}}",
        "1:% return 'x'", "0:a {{f()}} {{g(3)}} b"},
       "g1\ng2\nf 1 2\ng3\na x 3 b\n"},
  });
  // What the caller's vector held before the run stays as it was.
  auto program = compile(build_program({"0:one", "0:two {{2}}"}));
  Namespace env;
  std::vector<std::string> out{"kept"};
  run(*program, env, out);
  // front() on an empty vector is undefined behaviour, so a failure here has to stop the test.
  ASSERT_FALSE(out.empty());
  // The joined text below would be the same if "one" had been added onto the string "kept" itself;
  // this check tells the two apart.
  EXPECT_EQ(out.front(), "kept");
  std::string text;
  for (const auto& p : out) text += p;
  EXPECT_EQ(text, "keptone\ntwo 2\n");
}

// Text and bytes with the same characters are different keys, while True and 1 are the same key.
// So get('c') finds nothing, and its None renders as empty text, which leaves the two spaces in
// the expected line. 'b'[:1] is computed at run time and must match the stored key by content.
TEST(Statements, SmallDictsFindTextKeysAmongOtherKinds) {
  check({
      {{"0:% d = {'a': 1, 'b': 2, 1: 'one', b'c': 3}", "0:% del d['a']",
        "0:{{'a' in d}} {{d['b']}} {{d[True]}} {{d.get('c')}} {{d[b'c']}} {{d.get('b'[:1])}}"},
       "False 2 one  3 2\n"},
  });
}

// A dict of a few keys is scanned, a larger one keeps an index; the same keys
// must be found either way, also while it grows past the bound, shrinks and is
// compacted.
TEST(Statements, DictsFindTheSameKeysScannedOrIndexed) {
  // 1, 1.0 and True are equal keys: the first one stored stays and only its value changes, which
  // gives {1: 'c'}. Of the 40 text keys, deleting 30 leaves '30' to '39'; setting '3' again puts
  // it last and makes 11. An unhashable key is an error even for get(), which gives None for a key
  // that is merely absent.
  check({
      {{"0:% d = {1: 'a'}", "0:% d[1.0] = 'b'; d[True] = 'c'", "0:{{!d}} {{len(d)}}"},
       "{1: 'c'} 1\n"},
      {{"0:% d = {i: i for i in range(20)}", "0:% d[1.0] = 'x'; d[True] = 'y'",
        "0:{{d[1]}} {{len(d)}}"},
       "y 20\n"},
      {{"0:% d = {}", "0:% for i in range(40): d[str(i)] = i",
        "0:% for i in range(30): del d[str(i)]", "0:{{list(d)}} {{d['35']}} {{'3' in d}}",
        "0:% d['3'] = 3", "0:{{list(d)[-1]}} {{len(d)}} {{d['3']}}"},
       "[&#039;30&#039;, &#039;31&#039;, &#039;32&#039;, &#039;33&#039;, &#039;34&#039;, "
       "&#039;35&#039;, &#039;36&#039;, &#039;37&#039;, &#039;38&#039;, &#039;39&#039;] 35 "
       "False\n3 11 3\n"},
      {{"0:% d = {'ab': 1}", "0:% k = 'a' + 'b'", "0:{{d[k]}} {{k in d}}"}, "1 True\n"},
      {{"0:% d = {'a': 1, 'b': 2}", "0:% del d['a']", "0:% d['a'] = 3", "0:{{!list(d.items())}}"},
       "[('b', 2), ('a', 3)]\n"},
      {{"0:% d = {'a': 1, 'b': 2}", "0:% d.popitem()", "0:{{'b' in d}} {{d['a']}}"}, "False 1\n"},
      {{"0:{{ {'a': 1}.get([1]) }}"}, "error: line 1: TypeError: unhashable type: 'list'"},
      {{"0:{{ {'a': 1}[{}] }}"}, "error: line 1: TypeError: unhashable type: 'dict'"},
      {{"0:% d = {'a': 1}", "0:% d[[2]] = 1"}, "error: line 2: TypeError: unhashable type: 'list'"},
  });
}

}  // namespace
}  // namespace spinwatch::lang::testing
