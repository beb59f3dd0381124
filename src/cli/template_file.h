#pragma once

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>

#include "lang/preparation.h"

namespace spinwatch::cli {

// The largest template file read: a larger one could never be prepared, as
// the program lines that preparation counts hold all of its text.
inline constexpr std::size_t MAX_TEMPLATE_FILE_SIZE = lang::MAX_PREPARATION_MEMORY;

// Reads a template file whole as UTF-8 text, CR LF and lone CR turned into LF.
// On any failure (missing, unreadable, a directory, larger than
// MAX_TEMPLATE_FILE_SIZE, not valid UTF-8) prints
// "Error encountered while trying to read template file (<path>)." on `out`
// and returns nothing.
std::optional<std::string> _read_template_file(const std::string& path,
                                               std::ostream& out = std::cout);

}  // namespace spinwatch::cli
