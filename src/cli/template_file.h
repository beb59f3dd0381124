#pragma once

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "lang/preparation.h"

namespace spinwatch::cli {

// The largest template file read, so that a device that never ends, or a
// large file picked by mistake, does not fill the memory. Twice what
// preparation accepts: its program lines hold the template's text, less the
// blanks around code and the `end` words, so no template it could prepare is
// refused here.
inline constexpr std::size_t MAX_TEMPLATE_FILE_SIZE = 2 * lang::MAX_PREPARATION_MEMORY;

// Reads a template file whole as UTF-8 text (_template_text() below). On any
// failure (missing, unreadable, a directory, larger than
// MAX_TEMPLATE_FILE_SIZE, not valid UTF-8) prints
// "Error encountered while trying to read template file (<path>)." on `out`,
// then a line that says why, and returns nothing.
std::optional<std::string> _read_template_file(const std::string& path,
                                               std::ostream& out = std::cout);

// The text of a template file's bytes: a leading UTF-8 byte order mark
// dropped, CR LF and lone CR turned into LF. Bytes that are not UTF-8 give
// nothing, and `problem` gets a line naming the line and column (in
// characters, from 1) of the first bad byte and how to mend the file.
std::optional<std::string> _template_text(std::string_view bytes, std::string& problem);

}  // namespace spinwatch::cli
