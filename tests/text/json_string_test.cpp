/*
 * Checks the exact bytes append_json_string writes, quotes included, and that json_string_size
 * gives their count.
 */
#include "text/json_string.h"

#include <gtest/gtest.h>

namespace spinwatch::text {
namespace {

TEST(JsonString, StringsEscapeOnlyWhatJsonDumpsEscapes) {
  std::string out;
  // DEL, non-ASCII and U+2028 stay as they are (ensure_ascii=False).
  append_json_string(out, "a\"b\\c\n\r\t\b\f\x01\x1f\x7f \xC3\xA9\xE2\x80\xA8");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f\x7f \xC3\xA9\xE2\x80\xA8\"");
}

TEST(JsonString, SizeIsTheSizeOfTheAppendedText) {
  // The empty text still takes 2 bytes for its quotes; nine \x01 take 9 * 6 + 2 = 56.
  for (const std::string& text : {std::string(), std::string("plain"), std::string(9, '\x01'),
                                  std::string("a\"b\\c\n\r\t\b\f\x01\x1f\x7f \xC3\xA9")}) {
    std::string out = "[";
    append_json_string(out, text);
    // The 1 is the bracket already in out, which appending must keep.
    EXPECT_EQ(json_string_size(text), out.size() - 1) << text;
  }
}

}  // namespace
}  // namespace spinwatch::text
