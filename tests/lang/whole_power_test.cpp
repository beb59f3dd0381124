#include "lang/whole_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace spinwatch::lang {
namespace {

// Exact powers rounded once (computed with rational arithmetic). The first is
// where the Windows C runtime's pow is an ulp off; the next six are where
// glibc's pow is one ulp off the correctly rounded result.
TEST(WholePower, IsTheCorrectlyRoundedPower) {
  struct Case {
    double x;
    double n;
    double expected;
  };
  const Case cases[] = {
      {0x1.999999999999ap-4, 5, 0x1.4f8b588e368f2p-17},
      {0x1.28aa67d8abcbfp-33, 3, 0x1.8e66fdc1a015bp-99},
      {0x1.1bc86f21bc86fp+1, 127, 0x1.d66aea12964a0p+145},
      {-0x1.18fcb1c3bf40ep+3, -311, -0x1.28f0e65602ed1p-975},
      {0x1.153729043e3b6p-4, 220, 0x1.34b3afa52ab91p-855},
      {-0x1.c06c27a978e4cp+1, 90, 0x1.b8e843e5146e4p+162},
      {-0x1.a929f3c0b291cp+1, 165, -0x1.b15b39290881ep+285},
      {0x1.4p+3, -5, 0x1.4f8b588e368f1p-17},
      {0x1.000001ad7f29bp+0, 1000000, 0x1.1aec7b1e2b426p+0},
      {0x1.8p+1, 33, 0x1.3bfefa65abb83p+52},
      {0x1p-1, -1000, 0x1p+1000},
  };
  for (const Case& c : cases) {
    auto r = whole_power(c.x, c.n);
    ASSERT_TRUE(r) << c.x << " ** " << c.n;
    EXPECT_EQ(*r, c.expected) << c.x << " ** " << c.n;
  }
}

TEST(WholePower, LeavesTheEdgesToTheCLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double edges[][2] = {
      {2, 0.5},  {0, 3},     {inf, 2},  {nan, 2},   {2, nan},      {2, 0},
      {2, 1024}, {2, -1023}, {10, 400}, {10, -400}, {1.5, 0x1p40},
  };
  for (const auto& e : edges) EXPECT_FALSE(whole_power(e[0], e[1])) << e[0] << " ** " << e[1];
  EXPECT_EQ(whole_power(2, 1023), 0x1p1023);
  EXPECT_EQ(whole_power(2, -1022), 0x1p-1022);
}

}  // namespace
}  // namespace spinwatch::lang
