/*
 * Checks that C0 controls and DEL become visible control pictures, C1 controls become U+FFFD, and
 * other text keeps its bytes.
 */
#include "text/visible_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace spinwatch::text {
namespace {

TEST(VisibleControls, ReplacesEveryControlAndNothingElse) {
  struct Case {
    std::string text, expected;
  };
  // ESC, 1B, gives U+241B, which is E2 90 9B. The length 4 keeps the leading NUL, and "b" stands
  // apart so \x8A does not absorb it.
  const Case cases[] = {
      {"plain \xC3\xA4 \xE2\x82\xAC", "plain \xC3\xA4 \xE2\x82\xAC"},
      {"a\r\nb",
       "a\xE2\x90\x8D\xE2\x90\x8A"
       "b"},
      {"\x1B[31mred", "\xE2\x90\x9B[31mred"},
      {std::string("\x00\t\x1F\x7F", 4), "\xE2\x90\x80\xE2\x90\x89\xE2\x90\x9F\xE2\x90\xA1"},
      {"\xC2\x85next\xC2\x9B", "\xEF\xBF\xBDnext\xEF\xBF\xBD"},  // NEL and CSI
      {"\xC2\xA0\xC2\xBF", "\xC2\xA0\xC2\xBF"},                  // not controls
      {"cut \xC2", "cut \xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_controls(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace spinwatch::text
