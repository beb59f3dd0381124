/*
 * Exercises the parsing side of brace formatting, without formatting a value. A reader cuts a
 * format into literals and raw fields, a second step splits one field name into its first part and
 * accessors, and a small stateful object keeps automatic and manual numbering apart. Each step is
 * tested by itself, and faults arrive as Error exceptions.
 */
#include "lang/lib/format_fields.h"

#include <gtest/gtest.h>

#include "lang/error.h"

namespace spinwatch::lang::lib {
namespace {

// The pieces of a format as "literal|{name!c:spec}" text, or the error.
std::string pieces(std::string_view format) {
  try {
    FieldReader reader(format);
    std::string literal, out;
    std::optional<RawField> field;
    // A turn gives the literal before a field together with that field, or a literal alone. An
    // escaped brace ends its literal, so `{{x}}` takes two turns: `{` and then `x}`.
    while (reader.next(literal, field)) {
      out += literal;
      if (field) {
        out += "{" + field->name;
        if (field->conversion) out += "!" + std::string(1, static_cast<char>(field->conversion));
        // The star marks a spec with fields nested in it; these are left as written, so `{w}.{p}`
        // is still unexpanded here.
        out += ":" + field->spec + (field->spec_has_fields ? "*" : "") + "}";
      }
      // The bar closes each turn, which makes turns without a field visible: an empty format has
      // no turn and gives empty text.
      out += "|";
    }
    return out;
  } catch (const Error& failure) {
    // Pieces gathered before the failure are dropped, so `a{` yields the error without its `a`.
    return std::string(kind_name(failure.kind())) + ": " + failure.message();
  }
}

TEST(FormatFields, SplitsLiteralsAndFields) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"plain", "plain|"},
      {"a{}b", "a{:}|b|"},
      {"{{x}}", "{|x}|"},
      {"{0}{name}{0[1]}", "{0:}|{name:}|{0[1]:}|"},
      {"{x!r}", "{x!r:}|"},
      {"{x!s:>5}", "{x!s:>5}|"},
      {"{:{w}.{p}}", "{:{w}.{p}*}|"},
      {"{a[:!]}", "{a[:!]:}|"},  // brackets hide ':' and '!'
      {"{:}}}", "{:}|}|"},
      {"}", "ValueError: Single '}' encountered in format string"},
      {"a{", "ValueError: Single '{' encountered in format string"},
      {"{0", "ValueError: expected '}' before end of string"},
      {"{!", "ValueError: end of string while looking for conversion specifier"},
      {"{!}", "ValueError: unmatched '{' in format spec"},  // '}' is the conversion
      {"{0[}", "ValueError: expected '}' before end of string"},
      {"{:{}", "ValueError: unmatched '{' in format spec"},
      {"{!rr}", "ValueError: expected ':' after conversion specifier"},
      {"{a{b}c}", "ValueError: unexpected '{' in field name"},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces(c.format), c.expected) << c.format;
}

TEST(FormatFields, FieldNamesSplitIntoIndexesKeysAndAttributes) {
  auto name = parse_field_name("0[key][12].real");
  EXPECT_EQ(name.first, "0");
  // A first part made of digits is also given as a number, while `title` below has none.
  EXPECT_EQ(name.index, 0);
  ASSERT_EQ(name.accessors.size(), 3u);
  EXPECT_EQ(name.accessors[0].key, "key");
  EXPECT_FALSE(name.accessors[0].index);
  // Digits in brackets become an index; other text, like `key` above, stays a key.
  EXPECT_EQ(name.accessors[1].index, 12);
  EXPECT_TRUE(name.accessors[2].attribute);
  EXPECT_FALSE(parse_field_name("title").index);
  EXPECT_EQ(parse_field_name("").first, "");

  auto error = [](std::string_view text) {
    try {
      parse_field_name(text);
      return std::string("no error");
    } catch (const Error& failure) {
      return failure.message();
    }
  };
  EXPECT_EQ(error("a[1"), "Missing ']' in format string");
  EXPECT_EQ(error("a[]"), "Empty attribute in format string");
  EXPECT_EQ(error("a[1]x"), "Only '.' or '[' may follow ']' in format field specifier");
  // A number too large for the index is an error and is not cut down.
  EXPECT_EQ(error("99999999999999999999"), "Too many decimal digits in format string");
}

TEST(FormatFields, AutomaticAndManualNumberingDoNotMix) {
  AutoNumbering automatic;
  EXPECT_EQ(automatic.automatic(), 0);
  EXPECT_EQ(automatic.automatic(), 1);
  EXPECT_THROW(automatic.manual(), Error);
  // A fresh object is needed because the first call fixes the mode of the one above.
  AutoNumbering manual;
  manual.manual();
  try {
    manual.automatic();
    // Without this line the test would pass unnoticed if nothing were thrown.
    FAIL() << "mixing was allowed";
  } catch (const Error& failure) {
    EXPECT_EQ(failure.message(),
              "cannot switch from manual field specification to automatic field numbering");
  }
}

}  // namespace
}  // namespace spinwatch::lang::lib
