#include "lang/lib/json_text.h"

#include <cmath>

#include <gtest/gtest.h>

namespace spinwatch::lang::lib {
namespace {

TEST(JsonText, StringsEscapeOnlyWhatJsonDumpsEscapes) {
  std::string out;
  // DEL, non-ASCII and U+2028 stay as they are (ensure_ascii=False).
  append_json_string(out, "a\"b\\c\n\r\t\b\f\x01\x1f\x7f \xC3\xA9\xE2\x80\xA8");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f\x7f \xC3\xA9\xE2\x80\xA8\"");
}

TEST(JsonText, FloatsAsReprWithJavaScriptNamesForNonFinite) {
  EXPECT_EQ(json_float(1e16), "1e+16");
  EXPECT_EQ(json_float(0.1), "0.1");
  EXPECT_EQ(json_float(-0.0), "-0.0");
  EXPECT_EQ(json_float(NAN), "NaN");
  EXPECT_EQ(json_float(-INFINITY), "-Infinity");
  EXPECT_EQ(json_float(INFINITY), "Infinity");
}

}  // namespace
}  // namespace spinwatch::lang::lib
