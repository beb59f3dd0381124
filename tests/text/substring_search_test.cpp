#include "text/substring_search.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

namespace spinwatch::text {
namespace {

// Random texts over two or three letters hold every kind of near match; the
// library's search is the reference.
TEST(SubstringSearch, AgreesWithThePlainSearch) {
  std::mt19937 random(18);
  const auto text = [&](std::size_t size, int letters) {
    std::string out(size, 'a');
    for (char& c : out) c = static_cast<char>('a' + random() % letters);
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    const int letters = 2 + round % 2;
    const std::string hay = text(random() % 300, letters);
    std::string needle = text(SHORT_NEEDLE + 1 + random() % 40, letters);
    if (round % 3 == 0 && hay.size() > needle.size()) {
      needle = hay.substr(random() % (hay.size() - needle.size()), needle.size());
    }
    const std::size_t from = random() % (hay.size() + 2);
    ASSERT_EQ(find_substring(hay, needle, from), hay.find(needle, from)) << hay << " / " << needle;
    ASSERT_EQ(find_substring(hay, needle), hay.find(needle)) << hay << " / " << needle;
    ASSERT_EQ(rfind_substring(hay, needle, from), hay.rfind(needle, from))
        << hay << " / " << needle;
    ASSERT_EQ(rfind_substring(hay, needle), hay.rfind(needle)) << hay << " / " << needle;
  }
  // Periodic needles and matches at both ends.
  const std::string hay = std::string(1000, 'a') + "b" + std::string(1000, 'a');
  for (const std::string& needle : {std::string(50, 'a') + "b", "b" + std::string(50, 'a'),
                                    std::string(1001, 'a'), std::string(999, 'a') + "ba"}) {
    EXPECT_EQ(find_substring(hay, needle), hay.find(needle));
    EXPECT_EQ(rfind_substring(hay, needle), hay.rfind(needle));
  }
}

TEST(SubstringSearch, WorstCaseOfThePlainSearchIsLinear) {
  const std::string hay(10'000'000, 'a');
  const std::string needle = std::string(100'000, 'a') + "b";
  const std::clock_t start = std::clock();
  EXPECT_EQ(find_substring(hay, needle), std::string::npos);
  EXPECT_EQ(rfind_substring(hay, "b" + needle), std::string::npos);
  // The plain search needs 10^12 comparisons, many minutes; linear is
  // milliseconds, or a second or two without optimisation.
  EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 10.0);
}

}  // namespace
}  // namespace spinwatch::text
