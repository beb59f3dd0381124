#pragma once

#include <optional>
#include <string>

namespace spinwatch::cli {

// `word` as a POSIX shell reads it back: unchanged when it holds only
// characters that no shell treats specially (letters, digits and @%+=:,./_-),
// else in single quotes, with each single quote written as '"'"'.
std::string shell_quote(const std::string& word);

// A path typed as the shell would take it: a leading "~/" (or a lone "~")
// stands for `home`. Anything else, or no home, leaves the path as typed.
std::string expand_home(const std::string& path, const std::optional<std::string>& home);

}  // namespace spinwatch::cli
