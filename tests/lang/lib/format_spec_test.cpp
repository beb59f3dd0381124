/*
 * Compares the library's format specs, percent conversions and float printing with golden rows of
 * CPython results. Most rows pass through a helper that picks the library function from the row's
 * kind or conversion type, and outcome() folds a result or a thrown Error into one string, so that
 * successes and failures compare alike. The reader test drives one PrintfReader by hand, because
 * the reader keeps its place in the format between next() calls.
 */
#include "lang/lib/format_spec.h"

#include <optional>

#include <gtest/gtest.h>

#include "lang/error.h"
#include "lang/float_text.h"
#include "lang/lib/printf_format.h"
#include "lang/text_form.h"
#include "support/golden_file.h"

namespace spinwatch::lang::lib {
namespace {

using testing::golden_double;
using testing::read_golden;

// "=text" or "!Kind: message", as the golden data writes outcomes.
template <typename Fn>
std::string outcome(Fn fn) {
  try {
    return "=" + fn();
  } catch (const Error& failure) {
    return "!" + std::string(kind_name(failure.kind())) + ": " + failure.message();
  }
}

std::string format_value(const std::string& kind, const std::string& value,
                         const std::string& spec) {
  if (kind == "int") return format_int(std::stoll(value), spec);
  if (kind == "float") return format_float(golden_double(value), spec);
  if (kind == "bool") {
    // bool formats as int except with an empty spec, where it is str().
    if (spec.empty()) return value;
    return format_int(value == "True" ? 1 : 0, spec, "bool");
  }
  return format_str(value, spec);
}

TEST(FormatSpec, MatchesCPythonFormatOverValuesAndSpecs) {
  auto rows = read_golden("format_spec.txt");
  // A floor on the row count keeps a cut-down golden file from passing with little or nothing
  // compared.
  ASSERT_GT(rows.size(), 1000u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.fields.size(), 4u) << "line " << row.line;
    auto got = outcome([&] { return format_value(row.fields[0], row.fields[1], row.fields[2]); });
    EXPECT_EQ(got, row.fields[3]) << "format(" << row.fields[0] << " " << row.fields[1] << ", '"
                                  << row.fields[2] << "') line " << row.line;
  }
}

std::string printf_value(const std::string& kind, const std::string& value,
                         const std::string& format) {
  PrintfReader reader(format);
  std::string literal;
  std::optional<PrintfSpec> spec;
  // One call is enough for formats that hold a single conversion: when a spec is found, only the
  // converted value is returned and the literal before it is dropped. Without a spec the literal
  // is the whole result.
  reader.next(literal, spec);
  if (!spec) return literal;
  switch (spec->type) {
    case 's':
      return printf_text(value, *spec);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      // As in Python, an int under a float conversion is turned into a double first.
      return printf_float(
          kind == "int" ? static_cast<double>(std::stoll(value)) : golden_double(value), *spec);
    default:
      return printf_int(std::stoll(value), *spec);
  }
}

TEST(PrintfFormat, MatchesCPythonPercentOverValuesAndConversions) {
  auto rows = read_golden("printf.txt");
  ASSERT_GT(rows.size(), 500u);
  for (const auto& row : rows) {
    auto got = outcome([&] { return printf_value(row.fields[0], row.fields[1], row.fields[2]); });
    EXPECT_EQ(got, row.fields[3]) << "'" << row.fields[2] << "' % " << row.fields[1] << " line "
                                  << row.line;
  }
}

TEST(FloatText, ShortestAndRoundedDigitsMatchCPython) {
  auto rows = read_golden("float_text.txt");
  ASSERT_GT(rows.size(), 500u);
  auto styled = [](double v, char type, int precision) {
    return float_text(v, FloatStyle{type, precision, false, false, false});
  };
  for (const auto& row : rows) {
    double v = golden_double(row.fields[0]);
    EXPECT_EQ(float_repr(v), row.fields[1]) << row.fields[0];
    // Seventeen significant digits are enough to tell any two doubles apart, so this shows digits
    // that the shortest repr leaves out.
    EXPECT_EQ(styled(v, 'g', 17), row.fields[2]) << row.fields[0];
    EXPECT_EQ(styled(v, 'e', 3), row.fields[3]) << row.fields[0];
    if (row.fields[4] != "-") {
      EXPECT_EQ(styled(v, 'f', 2), row.fields[4]) << row.fields[0];
    }
    // With no type letter CPython keeps a digit after the point: 1.0 gives "1.0" here, where 'g'
    // would give "1".
    EXPECT_EQ(format_float(v, ".6"), row.fields[5]) << row.fields[0];
  }
}

TEST(PrintfFormat, ReaderSplitsLiteralsEscapesAndKeys) {
  PrintfReader reader("a%%b%(name)-*.*dc%");
  std::string literal;
  std::optional<PrintfSpec> spec;
  ASSERT_TRUE(reader.next(literal, spec));
  EXPECT_EQ(literal, "a%b");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->key, "name");
  EXPECT_TRUE(spec->left);
  EXPECT_TRUE(spec->width_from_argument);
  EXPECT_TRUE(spec->precision_from_argument);
  EXPECT_EQ(spec->type, U'd');
  // Counted from 0 over the raw format, so both characters of "%%" count and the 'd' stands at 15.
  EXPECT_EQ(spec->type_index, 15u);
  // The second call carries on at "c%", where the lone percent sign ends the format.
  EXPECT_EQ(outcome([&] {
              reader.next(literal, spec);
              return literal;
            }),
            "!ValueError: incomplete format");

  PrintfReader bad("x%(key");
  EXPECT_EQ(outcome([&] {
              bad.next(literal, spec);
              return literal;
            }),
            "!ValueError: incomplete format key");
  PrintfReader unknown("ab%q");
  unknown.next(literal, spec);
  // next() hands back 'q' like any type; the error comes from this separate call. The lambda needs
  // its return type spelled out, as its body returns nothing.
  EXPECT_EQ(outcome([&]() -> std::string { unsupported_printf_type(*spec); }),
            "!ValueError: unsupported format character 'q' (0x71) at index 3");
}

}  // namespace
}  // namespace spinwatch::lang::lib
