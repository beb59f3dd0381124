#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "spinwatch/listener_options.h"

namespace CLI {
class App;
}

namespace spinwatch::cli {

inline constexpr const char* PROGRAM_NAME = "spinwatch";
inline constexpr const char* DESCRIPTION =
    "Use Traktor's broadcast functionality to extract metadata about the currently playing song";
inline constexpr bool INTERACTIVE = false;

// The closing note of the help: where to point the DJ software.
std::string epilog();

// One field per option, defaults where an option was not given. The listener's
// settings are as the listener takes them, but for the template: its file name
// is in `listener.template_name` (empty when none is given), and its text is
// read from there before the listener starts.
struct ParsedOptions {
  ListenerOptions listener;
  bool interactive;
  bool check;
};

// The option parser, built on first use and kept for the life of the program.
CLI::App& parser();

// Parses `args` (without the program name). Every call starts from the
// defaults: nothing carries over from an earlier call. Throws CLI::Error for
// help (CLI::CallForHelp), the version (CLI::CallForVersion) and usage errors.
ParsedOptions parse(const std::vector<std::string>& args);

// What `parse` throws, acted out: help and version on `out` (status 0), a usage
// error as the usage line and the fault on `err` (status 2). Returns the status.
int report_parse_outcome(const std::exception& error, std::ostream& out, std::ostream& err);

// The help text that --help prints.
std::string help_text();

// The usage line, without a line end.
std::string usage_line();

}  // namespace spinwatch::cli
