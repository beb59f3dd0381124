#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// One field per option, defaults where an option was not given.
struct ParsedOptions {
  std::int64_t port;
  bool quiet;
  std::string format;
  std::optional<std::string> outfile;
  std::optional<std::string> template_;
  bool append;
  std::optional<std::int64_t> max_tracks;
  bool interactive;
  bool check;
  std::optional<std::int64_t> web_port;
  std::string web_host;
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
