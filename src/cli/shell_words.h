#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spinwatch::cli {

// A path typed as the shell would take it: a leading "~" followed by one of
// `separators` (or a lone "~") stands for `home`. Anything else, or no home,
// leaves the path as typed.
std::string expand_home(const std::string& path, const std::optional<std::string>& home,
                        std::string_view separators = "/");

// `text` without ASCII blanks (space, tab, line ends, form feed, vertical tab)
// at either end, as an answer typed at the set-up is read.
std::string trim(const std::string& text);

// `text` without one pair of double or single quotes around all of it, as
// Windows' "Copy as path" adds them; anything else as it is.
std::string without_quotes(const std::string& text);

// A path answered at the set-up, as the program will use it: trimmed, its
// quotes dropped, then the system's environment variables (%NAME% on
// Windows) and a leading "~" expanded, as a shell would have done.
std::string typed_path(const std::string& answer);

// A path option from the command line: on a system whose shells leave `~`
// to the program (Windows), a leading "~" expanded; elsewhere as given.
std::string command_line_path(const std::string& path);

}  // namespace spinwatch::cli
