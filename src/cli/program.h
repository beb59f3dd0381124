#pragma once

#include <optional>
#include <string>
#include <vector>

namespace spinwatch::cli {

// Prints "\n Exiting" and ends the program with `status` (0 when none).
[[noreturn]] void _exit(std::optional<int> status = std::nullopt);

// The start-up flow: parse `args` (the arguments after the program name), run
// the choice prompt and the interactive set-up when asked for, read the
// template file, then build the Listener and start it. Help, the version and
// usage errors end the program from here.
void main(const std::vector<std::string>& args);

// The whole program: builds the option parser, installs the interrupt handler,
// runs main and turns a failure that escapes it into a report on standard
// error. Returns the exit status.
int run(int argc, char** argv);

}  // namespace spinwatch::cli
