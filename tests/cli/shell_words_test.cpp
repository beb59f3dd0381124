/*
 * Runs expand_home() over a table of paths and home folders. The tilde gives way to the home
 * folder only at the very start and before a slash or the end; blanks are kept as they are.
 */
#include "cli/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spinwatch::cli {
namespace {

TEST(ShellWords, LeadingTildeSlashIsTheHomeFolder) {
  struct Case {
    std::string path;
    // With nullopt there is no home folder to insert, so the path is expected back unchanged.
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
