#include "text/html_unescape.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace spinwatch::text {
namespace {

// Reads the golden file's form of a text: \u{hex} is one code point.
std::string read_field(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field.compare(i, 3, "\\u{") != 0) {
      out += field[i];
      continue;
    }
    const std::size_t close = field.find('}', i);
    const auto code =
        static_cast<char32_t>(std::stoul(field.substr(i + 3, close - i - 3), nullptr, 16));
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      // Only C1 controls are written this way above 0x7F.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    i = close;
  }
  return out;
}

// Every line of the golden file was made by Python's html.unescape
// (tools/gen_entities.py): all named references, legacy names with longest
// match, numeric references around every special range, malformed references
// and random mixtures.
TEST(HtmlUnescape, MatchesPythonOnGoldenCases) {
  std::ifstream file(SPINWATCH_FIXTURES_DIR "/html/unescape.txt", std::ios::binary);
  ASSERT_TRUE(file) << "missing tests/fixtures/html/unescape.txt";
  std::map<std::string, int> cases_per_group;
  std::string group;
  std::string line;
  int line_number = 0;
  while (std::getline(file, line)) {
    ++line_number;
    if (line.rfind("# ", 0) == 0) {
      group = line.substr(2);
      continue;
    }
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << "line " << line_number;
    const std::string input = read_field(line.substr(0, tab));
    const std::string expected = read_field(line.substr(tab + 1));
    EXPECT_EQ(html_unescape(input), expected) << "line " << line_number << ": " << line;
    ++cases_per_group[group];
  }
  // Guards against a truncated fixture passing silently.
  for (const char* name :
       {"every named reference", "legacy names without a semicolon, longest match",
        "numeric references", "malformed and partial references", "random mixtures"}) {
    EXPECT_GT(cases_per_group[name], 0) << name;
  }
  EXPECT_EQ(cases_per_group["every named reference"], 2231);
}

}  // namespace
}  // namespace spinwatch::text
