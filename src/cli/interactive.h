#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "spinwatch/failure.h"

namespace spinwatch::cli {

inline constexpr std::int64_t MIN_PORT = 1;
inline constexpr std::int64_t MAX_PORT = 65535;

// Standard input ended while a question waited for its answer.
class EndOfInput : public Failure {
 public:
  using Failure::Failure;
};

// The choice prompt shown when the program is started without arguments.
// Returns true when the user asks for the interactive set-up ("i"); "h" prints
// the help and asks again; anything else (Enter too) returns false.
bool want_interactive(std::istream& in = std::cin, std::ostream& out = std::cout);

// The interactive set-up: asks for port, quiet mode, output file, appending and
// the number of tracks, prints the resulting command line (each argument
// quoted where a shell needs it) and returns its arguments. A leading "~/" in
// the path means the home folder. `kept` (the browser overlay's options from
// the command line, which the set-up does not ask about) ends the list.
// Throws EndOfInput.
std::vector<std::string> interactive(std::istream& in = std::cin, std::ostream& out = std::cout,
                                     const std::vector<std::string>& kept = {});

// Asks for the port until the answer is empty (the default: nothing is
// returned) or a whole number from MIN_PORT to MAX_PORT.
std::optional<std::int64_t> _get_port_interactively(std::istream& in = std::cin,
                                                    std::ostream& out = std::cout);

}  // namespace spinwatch::cli
