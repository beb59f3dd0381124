#pragma once

#include <iostream>
#include <optional>
#include <string>

namespace spinwatch::cli {

// Reads a template file whole as UTF-8 text, CR LF and lone CR turned into LF.
// On any failure (missing, unreadable, a directory, not valid UTF-8) prints
// "Error encountered while trying to read template file (<path>)." on `out`
// and returns nothing.
std::optional<std::string> _read_template_file(const std::string& path,
                                               std::ostream& out = std::cout);

}  // namespace spinwatch::cli
