/*
 * Checks that json_float writes finite doubles as their repr, keeps the sign of zero, and uses
 * JavaScript's names for infinities and NaN.
 */
#include "lang/lib/json_text.h"

#include <cmath>

#include <gtest/gtest.h>

namespace spinwatch::lang::lib {
namespace {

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
