/*
 * Checks number parsing, rounding, true division and float-to-int conversion against golden rows
 * from CPython, then the edges of the 64-bit range directly. Each row names an operation; run()
 * carries it out and writes the result as text, with floats in hexadecimal so that a difference in
 * the last bit shows.
 */
#include "lang/lib/numbers.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lang/arithmetic.h"
#include "lang/error.h"
#include "support/golden_file.h"

namespace spinwatch::lang::lib {
namespace {

// A double as CPython's float.hex() writes it, so results compare exactly.
std::string hex(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // -0.0 equals 0 and is not below it, so only signbit can tell the two zeros apart.
  if (v == 0) return std::signbit(v) ? "-0x0.0p+0" : "0x0.0p+0";
  int exponent = 0;
  double mantissa = std::frexp(std::fabs(v), &exponent);             // [0.5, 1)
  // For 1.0, frexp gives 0.5 and exponent 1, so bits is 2 ** 52 and unbiased is 0. The mask below
  // drops that leading bit, leaving "0x1.0000000000000p+0".
  auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));  // 53 bits
  int unbiased = exponent - 1;
  std::string sign = v < 0 ? "-" : "";
  if (unbiased < -1022) {  // subnormal: CPython writes 0x0.xxxp-1022
    // Scaling by 2 ** 1074 counts in units of the smallest subnormal, so 5e-324 becomes 1 and
    // prints as 0x0.0000000000001p-1022.
    bits = static_cast<std::uint64_t>(std::ldexp(std::fabs(v), 1074));
    return fmt::format("{}0x0.{:013x}p-1022", sign, bits);
  }
  return fmt::format("{}0x1.{:013x}p{:+d}", sign, bits & ((1ULL << 52) - 1), unbiased);
}

// Rows whose expected outcome is an error compare by kind only: the message
// quotes the input with repr(), which is the binding's.
std::string run(const std::vector<std::string>& f) {
  try {
    const std::string& op = f[0];
    if (op == "int") {
      // An empty result means the text is no number; a number too big for 64 bits throws instead
      // and is reported with its message below.
      auto v = parse_int_text(f[1], std::stoi(f[2]));
      if (!v) return "!ValueError";
      return "=" + std::to_string(*v);
    }
    if (op == "float") {
      auto v = parse_float_text(f[1]);
      if (!v) return "!ValueError";
      return "=" + hex(*v);
    }
    if (op == "roundf")
      return "=" + hex(round_float(testing::golden_double(f[1]), std::stoll(f[2])));
    if (op == "truediv")
      return "=" + hex(binary(BinaryOp::truediv, Value::integer(std::stoll(f[1])),
                              Value::integer(std::stoll(f[2])))
                           .as_float());
    if (op == "round")
      return "=" + std::to_string(float_to_int(round_half_even(testing::golden_double(f[1]))));
    return "=" + std::to_string(round_int(std::stoll(f[1]), std::stoll(f[2])));
  } catch (const Error& failure) {
    return "!" + std::string(kind_name(failure.kind())) + ": " + failure.message();
  }
}

TEST(Numbers, ParsingRoundingAndDivisionMatchCPython) {
  auto rows = testing::read_golden("numbers.txt");
  ASSERT_GT(rows.size(), 400u);
  for (const auto& row : rows) {
    std::string expected = row.fields[3];
    std::string got = run(row.fields);
    if (expected.rfind("!ValueError: invalid literal", 0) == 0 ||
        expected.rfind("!ValueError: could not convert", 0) == 0)
      expected = "!ValueError";
    EXPECT_EQ(got, expected) << row.fields[0] << "(" << row.fields[1] << ", " << row.fields[2]
                             << ") line " << row.line;
  }
}

TEST(Numbers, BeyondSixtyFourBitsIsAnOverflowNotAWrap) {
  EXPECT_THROW(parse_int_text("9223372036854775808", 10), Error);
  // The lowest value fits although its magnitude, 2 ** 63, does not.
  EXPECT_EQ(parse_int_text("-9223372036854775808", 10), INT64_MIN);
  // The nearest ten ends in 810, three above INT64_MAX.
  EXPECT_THROW(round_int(INT64_MAX, -1), Error);
  EXPECT_THROW(float_to_int(1e19), Error);
  // Conversion cuts toward zero; flooring would give -3.
  EXPECT_EQ(float_to_int(-2.9), -2);
}

}  // namespace
}  // namespace spinwatch::lang::lib
