// The echo line's promise on POSIX systems, through a real shell (kept out of
// the Windows suite, which checks its own side in command_line_test.cpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/command_line.h"

namespace spinwatch::platform {
namespace {

// A shell reads every quoted word back unchanged.
TEST(PosixShell, AShellReadsTheQuotedWordBack) {
  for (const std::string word : {"my dir/now.txt", "it's", " 4 ", "$(touch x)", "a\nb", "~", "*",
                                 "\\'\"", "tab\there", "#hash", "a;b|c&d", ""}) {
    FILE* shell = ::popen(("printf '%s' " + quote_argument(word)).c_str(), "r");  // through /bin/sh
    ASSERT_NE(shell, nullptr);
    std::string read;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
      read.append(buffer, n);
    EXPECT_EQ(::pclose(shell), 0) << word;
    EXPECT_EQ(read, word);
  }
}

}  // namespace
}  // namespace spinwatch::platform
