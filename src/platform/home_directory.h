#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spinwatch::platform {

// The user's home folder as a shell finds it for `~`: $HOME when it is set,
// else the password database's entry for the user; none when neither says.
std::optional<std::string> home_directory();

// What ends the first folder of a path: "/", and on Windows "\" as well.
#ifdef _WIN32
inline constexpr std::string_view PATH_SEPARATORS = "/\\";
#else
inline constexpr std::string_view PATH_SEPARATORS = "/";
#endif

// Whether the system's shells give the program `~` and environment variables
// already expanded. Windows' do not: cmd passes `~/x` on as it is.
#ifdef _WIN32
inline constexpr bool SHELL_EXPANDS_PATHS = false;
#else
inline constexpr bool SHELL_EXPANDS_PATHS = true;
#endif

// `text` with its environment variables expanded as the system's own shell
// writes them, for a path typed where no shell saw it: %NAME% on Windows (a
// name that is not set stays as typed, as cmd leaves it); elsewhere `text`
// unchanged.
std::string expand_environment(const std::string& text);

}  // namespace spinwatch::platform
