// str() and repr() of values, as CPython writes them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lang/float_text.h"
#include "lang/objects.h"
#include "lang/program_builder.h"
#include "lang/text_form.h"

namespace spinwatch::lang {
namespace {

// Fixed notation holds from 0.0001 up to below 1e16; outside that range the exponent form takes
// over, with at least two exponent digits. So 1e15 is written out in full and 1e16 becomes
// `1e+16`. A whole number in fixed form keeps `.0`, and negative zero keeps its sign.
TEST(TextForm, FloatsInShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& c : std::vector<Case>{
           {0.1, "0.1"},
           {1.0, "1.0"},
           {-0.0, "-0.0"},
           {1e16, "1e+16"},
           {1e15, "1000000000000000.0"},
           {123456789.123, "123456789.123"},
           {1e-5, "1e-05"},
           {0.0001, "0.0001"},
           {1.5e-7, "1.5e-07"},
           {inf, "inf"},
           {-inf, "-inf"},
           {std::nan(""), "nan"},
           {1.7976931348623157e308, "1.7976931348623157e+308"},
           {5e-324, "5e-324"},
           {2.5, "2.5"},
           {1e22, "1e+22"},
           {-123.0, "-123.0"},
       }) {
    // Comparing text also covers nan, which would not equal itself as a number.
    EXPECT_EQ(float_repr(c.value), c.text);
    EXPECT_EQ(str(Value::floating(c.value)), c.text);
  }
}

TEST(TextForm, StrQuotesAndEscapesLikeCPython) {
  struct Case {
    const char* text;
    const char* repr;
  };
  for (const auto& c : std::vector<Case>{
           {"abc", "'abc'"},
           {"it's", "\"it's\""},
           {"say \"hi\"", "'say \"hi\"'"},
           {"both ' and \"", "'both \\' and \"'"},
           {"a\\b\tc\nd\re", "'a\\\\b\\tc\\nd\\re'"},
           {"\x01\x7f", "'\\x01\\x7f'"},
           {"\xc2\x80\xc2\xa0\xc2\xad", "'\\x80\\xa0\\xad'"},  // C1 control, NBSP, soft hyphen
           {"\xe2\x80\x8b\xe2\x80\xa8", "'\\u200b\\u2028'"},   // zero width space, line separator
           {"\xf3\xa0\x80\x81", "'\\U000e0001'"},              // a format character above the BMP
           {"\xf0\x9f\xab\xa8", "'\\U0001fae8'"},              // assigned only after Unicode 14.0
           {"é😀 ", "'é😀 '"},
       }) {
    EXPECT_EQ(str_repr(c.text), c.repr) << c.text;
  }
  // The length of 6 is needed because the first byte is zero, where a plain C string would end.
  EXPECT_EQ(bytes_repr(std::string("\x00\xff\\'\"a", 6)), "b'\\x00\\xff\\\\\\'\"a'");
  EXPECT_EQ(bytes_repr("it's"), "b\"it's\"");
}

TEST(TextForm, ContainersAndOtherKinds) {
  Value nested = Value::list(
      {Value::none(), Value::boolean(true), Value::integer(-3), Value::floating(2), Value::str("x"),
       Value::bytes("y"), Value::tuple({}), Value::tuple({Value::integer(1)}),
       Value::dict({{Value::str("k"), Value::tuple({Value::integer(1), Value::integer(2)})}}),
       Value::range(0, 5), Value::range(1, 10, 2)});
  EXPECT_EQ(
      repr(nested),
      "[None, True, -3, 2.0, 'x', b'y', (), (1,), {'k': (1, 2)}, range(0, 5), range(1, 10, 2)]");
  EXPECT_EQ(str(Value::str("plain")), "plain");
  EXPECT_EQ(str(Value::none()), "None");
  EXPECT_EQ(str(Value::bytes("b")), "b'b'");
  EXPECT_EQ(str(Value::list({Value::str("a")})), "['a']");
  // The function is not called here, so it needs no body; its repr uses the name alone.
  EXPECT_EQ(repr(native_function("len", nullptr)), "<built-in function len>");
}

TEST(TextForm, SelfContainingContainers) {
  Value list = Value::list({Value::integer(1)});
  // The list now holds itself, so repr must notice that it is already inside this value and write
  // `[...]`, or it would recurse without end.
  list.as_list().append(list);
  EXPECT_EQ(repr(list), "[1, [...]]");
  Value dict = Value::dict({});
  dict.as_dict().set(Value::str("me"), dict);
  dict.as_dict().set(Value::str("l"), Value::list({dict}));
  // The second entry reaches the dict through a list, so the check has to cover the whole chain of
  // open containers, not just the direct parent.
  EXPECT_EQ(repr(dict), "{'me': {...}, 'l': [{...}]}");
  // A value seen twice but not inside itself prints in full.
  Value inner = Value::list({Value::integer(2)});
  EXPECT_EQ(repr(Value::tuple({inner, inner})), "([2], [2])");
  // Break the cycles made outside any render.
  list.as_list().clear_references();
  // A container that refers to itself would keep itself alive, so both are emptied by hand.
  dict.as_dict().clear();
}

TEST(TextForm, FunctionsInTemplates) {
  using testing::render;
  // The rest of the text is an address that differs between runs, so the comparison stops after 13
  // characters, at the `a` of `at`.
  EXPECT_EQ(render({"0:% def f():", "1:% pass", "0:{{!f}}"}).substr(0, 13), "<function f a");
  EXPECT_EQ(render({"0:{{!(lambda: 0)}}"}).substr(0, 24), "<function <lambda> at 0x");
  EXPECT_EQ(render({"0:{{!(x for x in 'a')}}"}).substr(0, 33), "<generator object <genexpr> at 0x");
  // The error's text is the repr of the missing key, here a whole tuple.
  EXPECT_EQ(render({"0:% try:", "1:% {}[('k', 1)]", "0:% except KeyError as e:", "1:{{!e}}"}),
            "('k', 1)\n");
}

}  // namespace
}  // namespace spinwatch::lang
