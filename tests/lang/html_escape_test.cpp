/*
 * Checks that html_escape turns markup characters into entities and copies other text unchanged.
 */
#include "output/html_escape.h"

#include <gtest/gtest.h>

namespace spinwatch::output {
namespace {

TEST(HtmlEscape, ReplacesTheFiveCharactersOnly) {
  EXPECT_EQ(html_escape("A & B <c> \"d\" 'e'"), "A &amp; B &lt;c&gt; &quot;d&quot; &#039;e&#039;");
  // An existing entity is escaped again, so escaping the same text twice changes it.
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(html_escape("plain ü\t\n"), "plain ü\t\n");
  EXPECT_EQ(html_escape(""), "");
}

}  // namespace
}  // namespace spinwatch::output
