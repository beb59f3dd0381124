/*
 * Runs the validity check over a table of byte strings, one named test per row. Many rows sit in
 * pairs on either side of a limit, such as U+10FFFF against the first value above it. The row's
 * description is the failure message and, rewritten, the test name.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace spinwatch::text {
namespace {

struct Utf8Case {
  const char* what;
  // May hold NUL: the s suffix on "a\0b" keeps all three bytes, where a plain literal would end at
  // the NUL.
  std::string bytes;
  bool valid;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, FollowsRfc3629) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid) << GetParam().what;
}

using namespace std::string_literals;

// Overlong rows spell a character in more bytes than it needs: C0 AF carries the bits of 2F, the
// one-byte slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    ::testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ascii with NUL", "a\0b"s, true},
                      Utf8Case{"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5",
                               true},
                      Utf8Case{"byte-order mark", "\xEF\xBB\xBFx", true},
                      Utf8Case{"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
                      Utf8Case{"first after surrogates U+E000", "\xEE\x80\x80", true},
                      Utf8Case{"lone continuation byte", "a\x80", false},
                      Utf8Case{"Latin-1 byte", "caf\xE9", false},
                      Utf8Case{"overlong slash in two bytes", "\xC0\xAF", false},
                      Utf8Case{"overlong in three bytes", "\xE0\x80\xAF", false},
                      Utf8Case{"overlong in four bytes", "\xF0\x80\x80\xAF", false},
                      Utf8Case{"encoded high surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"encoded low surrogate", "\xED\xBF\xBF", false},
                      Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", false},
                      Utf8Case{"lead byte F5", "\xF5\x80\x80\x80", false},
                      Utf8Case{"lead byte FF", "\xFF", false},
                      Utf8Case{"cut off at the end", "ok\xE2\x82", false},
                      Utf8Case{"cut off before ascii", "\xE2\x82x", false}),
    // Readable test names instead of the bytes of the parameter.
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        // GoogleTest takes only letters, digits and underscores here and needs unique names, so
        // descriptions must differ in more than punctuation. The cast keeps isalnum defined for
        // negative chars.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

}  // namespace
}  // namespace spinwatch::text
