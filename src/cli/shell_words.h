#pragma once

#include <optional>
#include <string>

namespace spinwatch::cli {

// A path typed as the shell would take it: a leading "~/" (or a lone "~")
// stands for `home`. Anything else, or no home, leaves the path as typed.
std::string expand_home(const std::string& path, const std::optional<std::string>& home);

}  // namespace spinwatch::cli
