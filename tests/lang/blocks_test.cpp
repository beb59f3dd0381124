// Blocks formed from depths, output lines, and statements over several lines.

#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

struct Case {
  std::vector<std::string> lines;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& l : c.lines) joined += l + " / ";
    EXPECT_EQ(render(c.lines), c.expected) << joined;
  }
}

TEST(Blocks, LoopsAndConditions) {
  check({
      {{"0:% for x in [1, 2]:", "1:x={{x}}", "0:% end", "0:done"}, "x=1\nx=2\ndone\n"},
      {{"0:% if 0:", "1:a", "0:% else:", "1:b", "0:% end"}, "b\n"},
      {{"0:% if 1:", "1:a", "0:% else:", "1:b", "0:% end"}, "a\n"},
      {{"0:% x = 3", "0:% if x < 2:", "1:small", "0:% elif x < 5:", "1:medium", "0:% else:",
        "1:large"},
       "medium\n"},
  });
}

}  // namespace
}  // namespace spinwatch::lang::testing
