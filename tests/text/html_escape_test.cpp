#include "text/html_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace spinwatch::text {
namespace {

TEST(HtmlEscape, ReplacesTheFiveCharactersOnly) {
  EXPECT_EQ(html_escape("A & B <c> \"d\" 'e'"), "A &amp; B &lt;c&gt; &quot;d&quot; &#039;e&#039;");
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(html_escape("plain ü\t\n"), "plain ü\t\n");
  EXPECT_EQ(html_escape(""), "");
}

// Long texts are scanned in blocks: a character in any place of a block, in
// the tail after the last whole block, or next to bytes above 0x7F is found.
TEST(HtmlEscape, FindsEachCharacterAtEveryPlaceOfALongText) {
  const std::pair<char, std::string> cases[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#039;"}};
  for (const auto& [special, entity] : cases) {
    for (std::size_t length : {15u, 16u, 17u, 40u}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, '\xc3');
        text[at] = special;
        std::string expected(length, '\xc3');
        expected.replace(at, 1, entity);
        EXPECT_EQ(html_escape(text), expected) << special << " at " << at << " of " << length;
      }
    }
  }
  EXPECT_EQ(html_escape(std::string(20, '<')), [] {
    std::string all;
    for (int i = 0; i < 20; ++i) all += "&lt;";
    return all;
  }());
}

// The size that a render asks its budget for is the size it then builds.
TEST(HtmlEscape, EscapedSizeIsTheSizeOfTheEscapedText) {
  for (const std::string& text :
       {std::string(), std::string("plain"), std::string(17, '\''), std::string("a&b<c>d\"e'f"),
        std::string("\xc3\xa9<") + std::string(40, 'x') + "&"}) {
    EXPECT_EQ(html_escaped_size(text), html_escape(text).size()) << text;
  }
}

}  // namespace
}  // namespace spinwatch::text
