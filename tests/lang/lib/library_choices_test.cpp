// Where the library departs from CPython on purpose.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lang/program_builder.h"

namespace spinwatch::lang::lib {
namespace {

using lang::testing::eval;
using lang::testing::render;

// Text is UTF-8, which cannot hold a lone surrogate; CPython makes one.
TEST(LibraryChoices, LoneSurrogatesAreRefused) {
  for (const char* expression :
       {"chr(0xD800)", "format(0xDFFF, 'c')", "'%c' % 0xDC00", "'{:c}'.format(55296)"}) {
    std::string got = eval(expression);
    EXPECT_EQ(got.rfind("error: line 1: ValueError: ", 0), 0u) << expression << " gave " << got;
  }
  EXPECT_EQ(eval("len(chr(0xD7FF) + chr(0xE000))"), "2");
}

// The language has no set type, so the set operators of keys and items views
// (which give sets in CPython) are not there; comparisons between views are.
TEST(LibraryChoices, DictViewsHaveNoSetOperators) {
  EXPECT_EQ(eval("{'a': 1}.keys() & ['a']"),
            "error: line 1: TypeError: unsupported operand type(s) for &: 'dict_keys' and 'list'");
  EXPECT_EQ(eval("{'a': 1}.items() - {'a': 1}.items()"),
            "error: line 1: TypeError: unsupported operand type(s) for -: 'dict_items' and "
            "'dict_items'");
  EXPECT_EQ(eval("{'a': 1}.keys() <= {'a': 2, 'b': 3}.keys()"), "True");
}

// Field names in str.format reach what expressions reach: items, and of the
// attributes only the methods (CPython's ints also have `real`, ...).
TEST(LibraryChoices, FormatFieldsReachOnlyMethods) {
  EXPECT_EQ(eval("'{0.real}'.format(1)"),
            "error: line 1: AttributeError: 'int' object has no attribute 'real'");
  EXPECT_EQ(eval("'{0[a]}'.format({'a': 1})"), "'1'");
  EXPECT_EQ(eval("'{0.upper!s:.22}'.format('x')"), "'<built-in method upper'");
}

// Decoding to a lone surrogate fails with the strict handler's error and why;
// 'namereplace' fails where it would act.
TEST(LibraryChoices, CodecsMakeNoLoneSurrogates) {
  auto refused = [](const char* handler, const std::string& strict_error) {
    return "error: line 1: UnicodeDecodeError: " + strict_error +
           fmt::format(" (the '{}' error handler makes lone surrogates, which text cannot hold)",
                       handler);
  };
  EXPECT_EQ(eval("b'a\\xff'.decode('utf-8', 'surrogateescape')"),
            refused("surrogateescape",
                    "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte"));
  EXPECT_EQ(
      eval("b'\\xed\\xa0\\x80'.decode('utf-8', 'surrogatepass')"),
      refused("surrogatepass",
              "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"));
  EXPECT_EQ(eval("b'a\\x00\\x00\\xdc'.decode('utf-16-le', 'surrogatepass')"),
            refused("surrogatepass",
                    "'utf-16-le' codec can't decode bytes in position 2-3: illegal encoding"));
  EXPECT_EQ(eval("b'\\x81'.decode('cp1252', 'surrogateescape')"),
            refused("surrogateescape",
                    "'charmap' codec can't decode byte 0x81 in position 0: character maps to "
                    "<undefined>"));
  // Where the handler would not act, it is what CPython gives.
  EXPECT_EQ(eval("b'a'.decode('utf-8', 'surrogateescape')"), "'a'");
  EXPECT_EQ(eval("'a\\xe9'.encode('ascii', 'namereplace')"),
            "error: line 1: LookupError: the 'namereplace' error handler is not supported in "
            "templates");
  EXPECT_EQ(eval("'ab'.encode('ascii', 'namereplace')"), "b'ab'");
  EXPECT_EQ(eval("b''.decode('utf-32')"), "error: line 1: LookupError: unknown encoding: utf-32");
}

// A range longer than an int counts can be indexed and walked, but neither
// measured (as in CPython) nor sliced or reversed (CPython can).
TEST(LibraryChoices, RangesPastAnIntCountAreNotSliced) {
  const std::string wide = "range((-2) ** 63, 9223372036854775807)";
  const std::string too_large =
      "error: line 1: OverflowError: Python int too large to convert to C ssize_t";
  EXPECT_EQ(eval(wide + "[1:]"), too_large);
  EXPECT_EQ(eval("list(reversed(" + wide + "))"), too_large);
  EXPECT_EQ(eval(wide + "[-1]"), "9223372036854775806");
  EXPECT_EQ(eval(wide + "[2**62:][0]"), too_large);
}

}  // namespace
}  // namespace spinwatch::lang::lib
