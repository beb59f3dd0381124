#include "text/lowercase.h"

#include <gtest/gtest.h>

#include <unicode/uloc.h>
#include <string>

namespace spinwatch::text {
namespace {

TEST(ToLower, MapsEveryUpperAndTitleCaseLetter) {
  const std::pair<std::string, std::string> cases[] = {
      {"ARTIST", "artist"},
      {"TrackNumber", "tracknumber"},
      {"ALBUM ARTIST", "album artist"},
      {"already lower 123 =", "already lower 123 ="},
      {"\xC3\x84RTIST", "\xC3\xA4rtist"},  // Ä
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ
      {"\xC7\x85", "\xC7\x86"},                      // title-case Dž
      {"\xD0\x96", "\xD0\xB6"},                      // Ж
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_lower(input), expected) << input;
  }
}

TEST(ToLower, DoesNotFollowTheDefaultLocale) {
  // Under a Turkish default locale, a locale-dependent mapping would turn I
  // into dotless i and keep the dot of capital I with dot.
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string plain = to_lower("I");
  const std::string dotted = to_lower("\xC4\xB0");
  uloc_setDefault(saved.c_str(), &status);
  EXPECT_EQ(plain, "i");
  EXPECT_EQ(dotted, "i\xCC\x87");
}

}  // namespace
}  // namespace spinwatch::text
