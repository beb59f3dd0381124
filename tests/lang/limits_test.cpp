// What keeps a template from crashing, exhausting or freezing the process:
// memory, steps, recursion, nesting, and containers released at the end.

#include <gtest/gtest.h>

#include "lang/objects.h"
#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

const std::string kMemoryError =
    "MemoryError: the template uses more than 64 MiB of strings and containers";

TEST(Limits, MemoryFailsBeforeAllocating) {
  EXPECT_EQ(render({"0:% x = 'x' * 10000000000"}), "error: line 1: " + kMemoryError);
  EXPECT_EQ(render({"0:% x = [0] * 10000000000"}), "error: line 1: " + kMemoryError);
  // The exception's text lacks the type name, so substr(13) cuts "MemoryError: " off the expected
  // message.
  EXPECT_EQ(
      render({"0:% try:", "1:% x = 'ab' * 5000000000", "0:% except MemoryError as e:", "1:{{e}}"}),
      kMemoryError.substr(13) + "\n");
}

TEST(Limits, MemoryCountsLiveValues) {
  // Doubling a string runs out; replacing a large string again and again does not.
  EXPECT_EQ(render({"0:% s = 'x'", "0:% while True:", "1:% s += s"}),
            "error: line 3: " + kMemoryError);
  // The 50 strings add up to 100,000,000 characters, more than 64 MiB, so this passes only if each
  // replaced string is taken off the count.
  EXPECT_EQ(
      render({"0:% n = 0", "0:% while n < 50:", "1:% s = 'x' * 2000000", "1:% n += 1", "0:{{n}}"}),
      "50\n");
  // Each pass adds 100,000 references to the list itself, so the memory is all in the container
  // and none in strings.
  EXPECT_EQ(render({"0:% xs = []", "0:% while True:", "1:% xs += [xs] * 100000"}),
            "error: line 3: " + kMemoryError);
  // Output counts too.
  EXPECT_EQ(render({"0:% n = 0", "0:% while True:", "1:{{'x' * 1000000}}"}),
            "error: line 3: " + kMemoryError);
}

TEST(Limits, StepsStopARunawayLoopAndCannotBeCaught) {
  Limits limits;
  limits.max_steps = 10000;
  EXPECT_EQ(
      render({"0:% while True:", "1:% pass"}, {}, limits),
      "error: line 1: StepLimitError: the template ran for more than 10000 steps and was stopped");
  // If the bare except could catch the stop, the output would be "caught" and "finally" instead of
  // the error.
  EXPECT_EQ(
      render({"0:% try:", "1:% n = 0", "1:% while True:", "2:% n += 1", "0:% except:", "1:caught",
              "0:% finally:", "1:finally"},
             {}, limits),
      "error: line 3: StepLimitError: the template ran for more than 10000 steps and was stopped");
  // The list is built in one operation, so it is the 20,000 rounds of the comprehension that pass
  // the limit.
  EXPECT_EQ(
      render({"0:% def f():", "1:% return [x for x in [1] * 20000]", "0:% f()"}, {}, limits),
      "error: line 2: StepLimitError: the template ran for more than 10000 steps and was stopped");
}

TEST(Limits, PollInterruptEndsARunWhateverTheTemplateCatches) {
  // Stop does not derive from Error, so render()'s own catch lets it through to EXPECT_THROW.
  struct Stop {};
  // Static, so that the lambda can change it without a capture. It keeps its value between runs
  // and is therefore set to 0 before each one.
  static int polls;
  Limits limits;
  limits.poll_interrupt = [] {
    if (++polls == 3) throw Stop{};
  };
  for (const auto& lines : std::vector<std::vector<std::string>>{
           {"0:% while True:", "1:% pass"},
           {"0:% try:", "1:% while True:", "2:% pass", "0:% except:", "1:caught"}}) {
    polls = 0;
    EXPECT_THROW(render(lines, {}, limits), Stop);
    EXPECT_EQ(polls, 3);
  }
  polls = 0;
  EXPECT_EQ(render({"0:% for i in range(1000):", "1:% pass", "0:done"}, {}, limits), "done\n");
  EXPECT_EQ(polls, 0);  // asked every 65,536 steps, not at every step
}

TEST(Limits, RecursionDepth) {
  const std::vector<std::string> countdown = {"0:% def f(n):",
                                              "1:% return 0 if n == 0 else f(n - 1)"};
  auto with = [&](std::string line) {
    auto lines = countdown;
    lines.push_back(std::move(line));
    return render(lines);
  };
  EXPECT_EQ(with("0:{{f(99)}}"), "0\n");  // 100 calls
  EXPECT_EQ(with("0:{{f(100)}}"),
            "error: line 2: RecursionError: maximum recursion depth exceeded");
  // Unlike the step limit, running out of depth is an error that a template may catch.
  EXPECT_EQ(render({"0:% f = lambda: f()", "0:% try:", "1:% f()",
                    "0:% except RecursionError as e:", "1:{{e}}"}),
            "maximum recursion depth exceeded\n");
}

TEST(Limits, ParserNesting) {
  // nested(2, "(", ")") gives "((1))". An empty close suits prefix forms, which nest with no
  // closing text.
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  const std::string too_deep =
      "error: line 1: SyntaxError: too deeply nested: templates allow at most 200 levels of "
      "brackets, operators and blocks";
  EXPECT_EQ(eval(nested(200, "(", ")")), "1");
  EXPECT_EQ(eval(nested(201, "(", ")")), too_deep);
  EXPECT_EQ(eval(nested(201, "[", "]")), too_deep);
  // Prefix operators, the right-hand side of **, call arguments and lambda bodies also nest one
  // level inside another, so they have to be bounded just like brackets.
  EXPECT_EQ(eval(nested(300, "-", "")), too_deep);
  EXPECT_EQ(eval(nested(300, "not ", "")), too_deep);
  EXPECT_EQ(eval(nested(300, "2 ** ", "")), too_deep);
  EXPECT_EQ(eval(nested(300, "f(", ")")), too_deep);
  EXPECT_EQ(eval(nested(300, "lambda: ", "")), too_deep);
  // Long flat chains are fine up to a bound, then refused rather than risking
  // the stack; many short expressions in one statement are fine.
  const std::string too_high =
      "error: line 1: SyntaxError: expression too long or too deeply nested: templates allow at "
      "most 1000 levels of operators, calls and subscripts";
  std::string sum = "1";
  // The chain has 999 additions over 1000 ones, which still passes; the line after next adds one
  // more and is refused.
  for (int i = 0; i < 999; ++i) sum += " + 1";
  EXPECT_EQ(render({"0:% x = " + sum, "0:{{x}}"}), "1000\n");
  EXPECT_EQ(render({"0:% x = " + sum + " + 1"}), too_high);
  std::string nested_sums = "(" + sum + ")";
  // Only four pairs of brackets deep, far below 200, so it is the length of the chains inside them
  // that gets this refused.
  for (int i = 0; i < 3; ++i) nested_sums = "(" + sum + " + " + nested_sums + ")";
  EXPECT_EQ(eval(nested_sums), too_high);
  std::string calls = "x = [";
  // The 3000 calls stand side by side in one list, so the expression is wide but not high.
  for (int i = 0; i < 3000; ++i) calls += "str(1), ";
  EXPECT_EQ(render({"0:% " + calls + "]", "0:{{len(x)}}"}), "3000\n");
}

TEST(Limits, DeepValuesAreReleasedAndComparedSafely) {
  Limits limits;
  // Leaves room for the long loops below, so that the step limit is not what ends them.
  limits.max_steps = 10'000'000;
  // 200000 nested lists: freeing them must not recurse.
  EXPECT_EQ(render({"0:% x = []", "0:% n = 0", "0:% while n < 200000:", "1:% x = [x]", "1:% n += 1",
                    "0:{{n}}"},
                   {}, limits),
            "200000\n");
  // x and y are built separately, so == cannot stop early on finding the same object and has to go
  // down through all 5000 levels. Printing x meets its own depth check, with a different message.
  EXPECT_EQ(render({"0:% x = []", "0:% y = []", "0:% n = 0", "0:% while n < 5000:", "1:% x = [x]",
                    "1:% y = [y]", "1:% n += 1", "0:% try:", "1:% x == y",
                    "0:% except RecursionError:", "1:eq bounded", "0:% try:", "1:{{x}}",
                    "0:% except RecursionError as e:", "1:{{e}}"},
                   {}, limits),
            "eq bounded\nmaximum recursion depth exceeded while getting the repr of an object\n");
}

TEST(Limits, IteratorsNestedWithoutEndFailCleanly) {
  Limits limits;
  limits.max_steps = 10'000'000;
  for (std::string wrap :
       {"(x for x in g)", "zip(g)", "map(str, g)", "filter(None, g)", "enumerate(g)"}) {
    EXPECT_EQ(render({"0:% g = [1]", "0:% n = 0", "0:% while n < 100000:", "1:% g = " + wrap,
                      "1:% n += 1", "0:{{list(g)}}"},
                     {}, limits),
              "error: line 6: RecursionError: maximum recursion depth exceeded")
        << wrap;
  }
}

TEST(Limits, ContainersMadeByARunAreEmptiedAtItsEnd) {
  Value kept;
  Namespace env;
  // Stores a handle outside the run, so the test can look at a container after the program has
  // ended.
  env.set("keep", native_function("keep", [&](CallContext&, Args& args) {
            kept = args.positional.at(0);
            return Value();
          }));
  // x and d each contain themselves. The list passed to keep() is never bound to a name, so
  // emptying only what the environment holds would miss it.
  auto program = compile(build_program({"0:% x = [1]", "0:% x += [x]", "0:% d = {'self': None}",
                                        "0:% d['self'] = d", "0:% keep([x, d])"}));
  std::vector<std::string> out;
  // Called directly and not through render(), which takes its environment by value and would leave
  // nothing to inspect here.
  run(*program, env, out);
  ASSERT_TRUE(kept.is_list());
  EXPECT_TRUE(kept.as_list().items().empty());
  // The environment's values are emptied too; only the handles remain.
  EXPECT_TRUE(env.find("x")->as_list().items().empty());
  EXPECT_EQ(env.find("d")->as_dict().size(), 0u);
}

}  // namespace
}  // namespace spinwatch::lang::testing
