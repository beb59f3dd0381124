// Where the library departs from CPython on purpose.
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

// Field names in str.format reach items, not attributes.
TEST(LibraryChoices, FormatFieldsHaveNoAttributes) {
  EXPECT_EQ(eval("'{0.real}'.format(1)"),
            "error: line 1: AttributeError: 'int' object has no attribute 'real'");
  EXPECT_EQ(eval("'{0[a]}'.format({'a': 1})"), "'1'");
}

}  // namespace
}  // namespace spinwatch::lang::lib
