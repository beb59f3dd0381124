/*
 * Feeds parse_whole_number() a table of texts: blanks around an optional sign and decimal digits
 * give a value, other text gives nullopt. Numbers outside the 64-bit range become its nearest end.
 */
#include "cli/whole_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace spinwatch::cli {
namespace {

TEST(WholeNumber, ReadsSignDigitsAndBlanksOnly) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  // Overflow does not end the check of the text: the long run of nines gives INT64_MAX, but the
  // same run followed by x gives nullopt.
  const std::vector<Case> cases = {
      {"8000", 8000},
      {" 4", 4},
      {"\t+17 \n", 17},
      {"-2", -2},
      {"0008", 8},  // leading zeros are decimal, not octal
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", INT64_MAX},  // too large still reads as a number
      {"99999999999999999999", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
      {"99999999999999999999x", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"+-3", std::nullopt},
      {"- 3", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_whole_number(c.text), c.expected) << "'" << c.text << "'";
}

}  // namespace
}  // namespace spinwatch::cli
