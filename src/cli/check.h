#pragma once

#include <iostream>

#include "cli/options.h"

namespace spinwatch::cli {

// spinwatch --check: tries the format and the template (with the options that
// shape them: -q, -o, -a and -m) on a few sample tracks, as the running
// program would render them, without opening a port. Prints the console line
// and the output file's text after each sample on `out`; stops at the first
// failure, which goes to `err` naming the text and its line. Returns the exit
// status: 0 when every render succeeded, 1 otherwise (also for a template file
// that cannot be read, or an empty format or template).
int check(const ParsedOptions& options, std::ostream& out = std::cout,
          std::ostream& err = std::cerr);

}  // namespace spinwatch::cli
