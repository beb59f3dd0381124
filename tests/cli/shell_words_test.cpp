#include "cli/shell_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace spinwatch::cli {
namespace {

TEST(ShellWords, QuotesOnlyWhereAShellNeedsIt) {
  struct Case {
    std::string word, quoted;
  };
  for (const Case& c : std::vector<Case>{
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
       })
    EXPECT_EQ(shell_quote(c.word), c.quoted) << c.word;
}

// What the echo line promises: a shell reads every quoted word back unchanged.
TEST(ShellWords, AShellReadsTheQuotedWordBack) {
  for (const std::string word : {"my dir/now.txt", "it's", " 4 ", "$(touch x)", "a\nb", "~", "*",
                                 "\\'\"", "tab\there", "#hash", "a;b|c&d"}) {
    FILE* shell = ::popen(("printf '%s' " + shell_quote(word)).c_str(), "r");  // through /bin/sh
    ASSERT_NE(shell, nullptr);
    std::string read;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
      read.append(buffer, n);
    EXPECT_EQ(::pclose(shell), 0) << word;
    EXPECT_EQ(read, word);
  }
}

TEST(ShellWords, LeadingTildeSlashIsTheHomeFolder) {
  struct Case {
    std::string path;
    std::optional<std::string> home;
    std::string expanded;
  };
  for (const Case& c : std::vector<Case>{
           {"~/overlay/now.txt", "/home/dj", "/home/dj/overlay/now.txt"},
           {"~", "/home/dj", "/home/dj"},
           {"~/", "/home/dj", "/home/dj/"},
           {"~/my dir/now.txt", "/home/my dj", "/home/my dj/my dir/now.txt"},
           {"~/x", "/", "//x"},  // as the shell joins them
           {"~dj/now.txt", "/home/dj", "~dj/now.txt"},
           {"now~/x", "/home/dj", "now~/x"},
           {"./~/x", "/home/dj", "./~/x"},
           {"~/now.txt", std::nullopt, "~/now.txt"},
       })
    EXPECT_EQ(expand_home(c.path, c.home), c.expanded) << c.path;
}

}  // namespace
}  // namespace spinwatch::cli
