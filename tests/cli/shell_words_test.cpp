/*
 * Checks how text that names a file becomes a path. The home folder, and where it matters the
 * separators, are passed in as arguments, so the tilde and quote tables are not tied to a
 * platform. Whole answers and command line arguments are tested per platform, because the shell
 * has done a different share of the work on each.
 */
#include "cli/shell_words.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

namespace spinwatch::cli {
namespace {

// The tilde counts only as the first character, and only when the text ends there or a separator
// follows. The separator is kept, so "~/" gives "/home/dj/".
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
  // Where "\\" separates folders too, "~\\" is the home folder as well.
  EXPECT_EQ(expand_home("~\\now.txt", "C:\\Users\\dj", "/\\"), "C:\\Users\\dj\\now.txt");
  // The last argument lists the separators. With "/" alone a backslash is an ordinary character,
  // so this tilde stays.
  EXPECT_EQ(expand_home("~\\now.txt", "/home/dj", "/"), "~\\now.txt");
}

// A pair is the same quote at both ends, as two separate characters: two quotes leave an empty
// text, a single one stays.
TEST(ShellWords, OnePairOfQuotesAroundAllOfAPathGoes) {
  struct Case {
    std::string text;
    std::string unquoted;
  };
  for (const Case& c : std::vector<Case>{
           {"\"C:\\Users\\dj\\now playing.txt\"", "C:\\Users\\dj\\now playing.txt"},
           {"'/home/dj/now.txt'", "/home/dj/now.txt"},
           {"\"\"", ""},
           {"\"", "\""},
           {"\"now.txt'", "\"now.txt'"},  // not a pair
           {"\"a\" \"b\"", "a\" \"b"},    // the outer pair only
           {"now \"live\".txt", "now \"live\".txt"},
       })
    EXPECT_EQ(without_quotes(c.text), c.unquoted) << c.text;
}

#ifdef _WIN32
// What cmd would have expanded, and what Explorer's "Copy as path" adds.
TEST(ShellWords, APathTypedAtTheSetUpIsTakenAsCmdWouldTakeIt) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"USERPROFILE", L"C:\\Users\\dj"));
  // A null value removes the variable, so the row that uses this name holds whatever environment
  // the test was started in.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"SPINWATCH_NOT_SET", nullptr));
  struct Case {
    std::string answer;
    std::string path;
  };
  for (const Case& c : std::vector<Case>{
           {" %USERPROFILE%\\now.txt ", "C:\\Users\\dj\\now.txt"},
           {"\"%USERPROFILE%\\my overlay\\now.txt\"", "C:\\Users\\dj\\my overlay\\now.txt"},
           {"~\\now.txt", "C:\\Users\\dj\\now.txt"},
           {"~/now.txt", "C:\\Users\\dj/now.txt"},
           {"%SPINWATCH_NOT_SET%\\now.txt", "%SPINWATCH_NOT_SET%\\now.txt"},
           {"100%\\now.txt", "100%\\now.txt"},
       })
    EXPECT_EQ(typed_path(c.answer), c.path) << c.answer;
  // No shell expands "~" on the command line either.
  EXPECT_EQ(command_line_path("~\\overlay\\now.txt"), "C:\\Users\\dj\\overlay\\now.txt");
}
#else
TEST(ShellWords, TheShellHasExpandedACommandLinePathAlready) {
  EXPECT_EQ(command_line_path("~/now.txt"), "~/now.txt");  // quoted on purpose
}
#endif

}  // namespace
}  // namespace spinwatch::cli
