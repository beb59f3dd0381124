// How the interactive set-up's echo line writes each word for this system's
// command line. The Windows build runs this under Wine.

#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/windows/wide.h"
#endif

namespace spinwatch::platform {
namespace {

struct Case {
  std::string word, quoted;
};

TEST(CommandLine, QuotesOnlyWhereTheCommandLineNeedsIt) {
#ifdef _WIN32
  const std::vector<Case> cases{
      {"--outfile", "--outfile"},
      {"C:\\Users\\dj\\now.txt", "C:\\Users\\dj\\now.txt"},
      {"5", "5"},
      {"C:\\Users\\dj\\my overlay\\now.txt", "\"C:\\Users\\dj\\my overlay\\now.txt\""},
      {"", "\"\""},
      {"DJ's set (live).txt", "\"DJ's set (live).txt\""},
      {"a&b|c", "\"a&b|c\""},
      {"@home,now", "\"@home,now\""},
      // backslashes count only before a double quote, and the closing one
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\\\"", "\"say \\\"hi\\\\\\\"\""},
      {"caf\xc3\xa9.txt", "\"caf\xc3\xa9.txt\""},
  };
#else
  const std::vector<Case> cases{
      {"--outfile", "--outfile"},
      {"dir/now.txt", "dir/now.txt"},
      {"/home/dj/a_b-c.d@e%f+g=h:i,j", "/home/dj/a_b-c.d@e%f+g=h:i,j"},
      {"5", "5"},
      {"my dir/now.txt", "'my dir/now.txt'"},
      {" 4", "' 4'"},
      {"", "''"},
      {"it's", "'it'\"'\"'s'"},
      {"~/now.txt", "'~/now.txt'"},
      {"$HOME/*.txt", "'$HOME/*.txt'"},
      {"a\\b\"c`d", "'a\\b\"c`d'"},
      {"caf\xc3\xa9.txt", "'caf\xc3\xa9.txt'"},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(quote_argument(c.word), c.quoted) << c.word;
}

#ifdef _WIN32
// What the echo line promises: a program reads every quoted word back
// unchanged, as the C runtime and CommandLineToArgvW split a command line.
TEST(CommandLine, AProgramReadsTheQuotedWordBack) {
  for (const std::string word :
       {"my dir\\now.txt", "C:\\my dir\\", "it's", " 4 ", "", "a\"b", "\\\\server\\share x\\",
        "tab\there", "a;b|c&d<e>f^g", "caf\xc3\xa9 \xe2\x99\xab.txt"}) {
    const std::wstring line = L"spinwatch.exe " + windows::widen(quote_argument(word)) + L" end";
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3) << word;
    EXPECT_EQ(windows::narrow(argv[1]), word);
    EXPECT_EQ(windows::narrow(argv[2]), "end");
    ::LocalFree(argv);
  }
}
#endif

}  // namespace
}  // namespace spinwatch::platform
