// What a template can reach: the rendering environment, natives the caller
// puts there, and nothing else.

#include <gtest/gtest.h>

#include <stdexcept>

#include "lang/program_builder.h"
#include "lang/text_form.h"

namespace spinwatch::lang::testing {
namespace {

// An engine-like environment: `get` and `defined` read the globals.
Namespace engine_env() {
  Namespace env;
  env.set("artist", Value::str("A & B"));
  // The lookup happens at the call, so it sees what the template has assigned by then. A missing
  // name gives the second positional argument, or a default Value when there is none: `get('y',
  // 'dflt')` gives `dflt`. The name itself must be passed.
  env.set("get", native_function("get", [](CallContext& ctx, Args& args) {
            const Value* v = ctx.globals().find(args.positional.at(0).as_str());
            if (v) return *v;
            return args.positional.size() > 1 ? args.positional[1] : Value();
          }));
  env.set("defined", native_function("defined", [](CallContext& ctx, Args& args) {
            return Value::boolean(ctx.globals().contains(args.positional.at(0).as_str()));
          }));
  return env;
}

// Names assigned at top level land in the environment, while those of a function or a
// comprehension do not: `t` of a top-level `for` is still defined after the loop, `c` of the
// comprehension is not.
TEST(Sandbox, NativesSeeTheEnvironmentButNotLocals) {
  for (const auto& [lines, expected] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"0:{{artist}} {{!artist}}"}, "A &amp; B A & B\n"},
           {{"0:% x = 1", "0:{{get('x')}} {{get('y', 'dflt')}} {{defined('x')}} {{defined('y')}}"},
            "1 dflt True False\n"},
           // Statements replace the caller's values.
           {{"0:% artist = 'C'", "0:{{get('artist')}}"}, "C\n"},
           {{"0:% def f():", "1:% local = 1", "1:% return defined('local')", "0:{{f()}}"},
            "False\n"},
           {{"0:% for t in [1]:", "1:% pass", "0:{{defined('t')}}"}, "True\n"},
           {{"0:% [c for c in 'x']", "0:{{defined('c')}}"}, "False\n"},
           // Builtins come after the environment: they can be shadowed, and
           // `defined` does not see them.
           {{"0:{{defined('len')}} {{len('ab')}}"}, "False 2\n"},
           {{"0:% len = 5", "0:{{len}} {{defined('len')}}"}, "5 True\n"},
           {{"0:% def f(s):", "1:% return len(s)", "0:% len = None", "0:{{f('abc')}}"},
            "error: line 2: TypeError: 'NoneType' object is not callable"},
       }) {
    std::string joined;
    for (const auto& l : lines) joined += l + " / ";
    EXPECT_EQ(render(lines, engine_env()), expected) << joined;
  }
}

TEST(Sandbox, NativeArgumentsAndErrors) {
  Namespace env;
  std::string seen;
  // Records the arguments by repr, positional ones first, and returns the count of the positional
  // ones alone. `seen` is captured by reference and must outlive the calls.
  env.set("probe", native_function("probe", [&](CallContext&, Args& args) {
            for (const auto& v : args.positional) seen += repr(v) + ",";
            for (const auto& [k, v] : args.keywords) seen += k + "=" + repr(v) + ",";
            return Value::integer(static_cast<std::int64_t>(args.positional.size()));
          }));
  env.set("fail", native_function("fail", [](CallContext&, Args&) -> Value {
            raise(ErrorKind::value_error, "bad value");
          }));
  // `*` spreads into positional arguments and `**` into keywords, so five values arrive but the
  // result is 3.
  EXPECT_EQ(render({"0:{{probe(1, *[2, 3], k='v', **{'z': None})}}"}, env), "3\n");
  EXPECT_EQ(seen, "1,2,3,k='v',z=None,");
  // The result is the error text alone, without the `ok` line that ran before it.
  EXPECT_EQ(render({"0:ok", "0:{{fail()}}"}, env), "error: line 2: ValueError: bad value");
  EXPECT_EQ(render({"0:% try:", "1:% fail()", "0:% except ValueError as e:", "1:{{e}}"}, env),
            "bad value\n");
}

TEST(Sandbox, ForeignExceptionsPassThroughUnchanged) {
  // The type is local to this test, so catching it proves that the exception came out as thrown,
  // not translated or wrapped.
  struct Foreign : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  Namespace env;
  int finally_runs = 0;
  env.set("boom",
          native_function("boom", [](CallContext&, Args&) -> Value { throw Foreign("boom"); }));
  // `mark` is called from the `finally` clause alone, so the counter tells whether that clause
  // ran.
  env.set("mark", native_function("mark", [&](CallContext&, Args&) {
            ++finally_runs;
            return Value();
          }));
  auto program = compile(build_program(
      {"0:% try:", "1:% boom()", "0:% except:", "1:caught", "0:% finally:", "1:% mark()"}));
  std::vector<std::string> out;
  EXPECT_THROW(run(*program, env, out), Foreign);
  // Nothing of the template runs after it: no handler, no `finally`.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(finally_runs, 0);
}

// An unknown name fails at lookup with NameError, but a leading underscore is refused as a
// SyntaxError about the name. `(1).real` has a permitted name and gets as far as the object, hence
// AttributeError.
TEST(Sandbox, NothingBeyondTheRendersValues) {
  for (const auto& [expression, expected] : std::vector<std::pair<std::string, std::string>>{
           {"open('/etc/passwd')", "error: line 1: NameError: name 'open' is not defined"},
           {"__import__('os')", "error: line 1: NameError: name '__import__' is not defined"},
           {"eval('1')", "error: line 1: NameError: name 'eval' is not defined"},
           {"''.__class__",
            "error: line 1: SyntaxError: attributes whose names begin with '_' cannot be used in "
            "templates ('__class__')"},
           {"[]._x",
            "error: line 1: SyntaxError: attributes whose names begin with '_' cannot be used in "
            "templates ('_x')"},
           {"(1).real", "error: line 1: AttributeError: 'int' object has no attribute 'real'"},
       }) {
    EXPECT_EQ(eval(expression), expected) << expression;
  }
  EXPECT_EQ(render({"0:% import os"}),
            "error: line 1: SyntaxError: 'import' is not supported in templates");
}

TEST(Sandbox, ARunDoesNotChangeTheProgram) {
  // Two runs of one program with fresh environments give the same output, and
  // a name defined by the first is not defined in the second.
  auto program =
      compile(build_program({"0:% seen = defined('mark')", "0:% mark = 1", "0:{{seen}}"}));
  // `seen` is set before `mark` is assigned. Had the first run left `mark` in the program, the
  // second would print True.
  for (int i = 0; i < 2; ++i) {
    Namespace env = engine_env();
    std::vector<std::string> out;
    run(*program, env, out);
    std::string text;
    for (const auto& p : out) text += p;
    EXPECT_EQ(text, "False\n");
  }
}

}  // namespace
}  // namespace spinwatch::lang::testing
