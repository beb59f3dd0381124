#pragma once

#include <optional>
#include <string>

namespace spinwatch::platform {

// The user's home folder as a shell finds it for `~`: $HOME when it is set,
// else the password database's entry for the user; none when neither says.
std::optional<std::string> home_directory();

}  // namespace spinwatch::platform
