// The builtins and methods within the render's limits: what a template could
// use to exhaust memory or time fails cleanly instead.
#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::lib {
namespace {

using lang::testing::eval;
using lang::testing::render;

TEST(LibraryLimits, HugeWidthsFailWithMemoryErrorBeforeAllocating) {
  // The last three build large results from small inputs. Replacing '' in 99 characters inserts at
  // 100 places, so 100 times 10 ** 6 characters, and the joined list repeats one string 100 times,
  // which costs little until the join writes it out.
  const char* cases[] = {
      "'x'.center(10 ** 15)",
      "'x'.ljust(10 ** 12, '*')",
      "'7'.zfill(10 ** 12)",
      "format(1, '1000000000000')",
      "format(1.5, '.1000000000f')",
      "'{:>1000000000000}'.format(1)",
      "'%1000000000d' % 1",
      "'%.1000000000d' % 1",
      "('a' * 99).replace('', 'x' * 10 ** 6)",
      "'-'.join(['x' * 10 ** 6] * 100)",
      "json(['x' * 10 ** 6] * 100)",
  };
  // rfind with position 0 matches only at the start, so this is a prefix test that leaves the rest
  // of the message open.
  for (const char* expression : cases)
    EXPECT_EQ(eval(expression).rfind("error: line 1: MemoryError", 0), 0u)
        << expression << " gave " << eval(expression).substr(0, 80);
}

TEST(LibraryLimits, SplittingIntoManyPiecesIsCountedAsItGoes) {
  Limits small;
  // 4 MiB holds the largest source text, 2,000,000 characters, so it is the million pieces that
  // break the limit and not the string being split.
  small.max_memory = 4u << 20;
  for (const char* expression : {"('a ' * 10 ** 6).split()", "('a,' * 10 ** 6).split(',')",
                                 "('a ' * 10 ** 6).rsplit()", "('a\\n' * 10 ** 6).splitlines()"}) {
    std::string got = eval(expression, {}, small);
    EXPECT_EQ(got.rfind("error: line 1: MemoryError", 0), 0u)
        << expression << " gave " << got.substr(0, 60);
  }
  EXPECT_EQ(eval("len(('a ' * 10 ** 4).split())", {}, small), "10000");
}

TEST(LibraryLimits, ElementsThatBuiltinsConsumeCountAsSteps) {
  Limits small;
  // Each expression below handles more than 10,000 elements or characters inside a single builtin
  // call, where no loop of the template's own would count them.
  small.max_steps = 10'000;
  for (const char* expression :
       {"sum(range(10 ** 9))", "max(range(10 ** 9))", "any(x < 0 for x in range(10 ** 9))",
        "sorted(range(10 ** 6))", "('x' * 100000).upper()", "('a b ' * 100000).split()"}) {
    std::string got = eval(expression, {}, small);
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << expression << " gave " << got.substr(0, 60);
    // Rules out memory as the reason for the failure.
    EXPECT_EQ(got.find("MemoryError"), std::string::npos) << expression;
  }
  // Cheap calls stay well within it.
  EXPECT_EQ(eval("sum(range(100))", {}, small), "4950");
}

TEST(LibraryLimits, SelfContainingValuesAreRefusedNotFollowed) {
  EXPECT_EQ(render({"0:% x = [1]; x.append(x)", "0:{{ json(x) }}"}),
            "error: line 2: ValueError: Circular reference detected");
  // Here the cycle starts one level down, so checking only the outermost value would miss it.
  EXPECT_EQ(render({"0:% d = {}; d['self'] = d", "0:{{ json([d]) }}"}),
            "error: line 2: ValueError: Circular reference detected");
  // The same list twice is no cycle.
  EXPECT_EQ(render({"0:% x = [1]", "0:{{ json([x, x]) }}"}), "[[1], [1]]\n");
  // No cycle here, just 2000 levels of nesting, so it is the depth that has to be refused.
  EXPECT_EQ(render({"0:% x = []", "0:% for i in range(2000): x = [x]", "0:{{ json(x) }}"})
                .rfind("error: line 3: RecursionError", 0),
            0u);
}

TEST(LibraryLimits, FailedSortLeavesTheListAsItWas) {
  // Comparing 'a' with a number raises TypeError partway through the sort. CPython may leave such
  // a list partly reordered; here the old order must survive.
  EXPECT_EQ(render({"0:% x = [3, 1, 'a', 2]", "0:% try:", "1:% x.sort()",
                    "0:% except TypeError:", "1:% pass", "0:{{ x }}"}),
            "[3, 1, &#039;a&#039;, 2]\n");
}

TEST(LibraryLimits, IteratorsAreLazyAndConsumedOnce) {
  // zip stops when 'ab' runs out, so only the first few of the 10 ** 12 mapped values may ever be
  // computed.
  EXPECT_EQ(render({"0:% m = map(lambda v: v * 2, range(10 ** 12))", "0:{{ list(zip(m, 'ab')) }}"}),
            "[(0, &#039;a&#039;), (2, &#039;b&#039;)]\n");
  EXPECT_EQ(render({"0:% z = zip('ab', range(3))", "0:{{ list(z) }}{{ list(z) }}"}),
            "[(&#039;a&#039;, 0), (&#039;b&#039;, 1)][]\n");
  EXPECT_EQ(render({"0:% e = enumerate(['x', 'y'], 5)", "0:% for i, v in e:", "1:{{ i }}{{ v }}"}),
            "5x\n6y\n");
}

}  // namespace
}  // namespace spinwatch::lang::lib
