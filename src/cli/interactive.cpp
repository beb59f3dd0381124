#include "cli/interactive.h"

#include <fmt/format.h>

#include "cli/options.h"
#include "cli/shell_words.h"
#include "cli/whole_number.h"
#include "platform/command_line.h"
#include "spinwatch/listener.h"

namespace spinwatch::cli {
namespace {

// Only ASCII letters change; other bytes pass through untouched.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Writes the question without a line end and reads one line as the answer.
std::string ask(std::istream& in, std::ostream& out, const std::string& question) {
  out << question << std::flush;
  std::string answer;
  // At the end of input getline fails only when no characters came before it, so a last line
  // without a line end still counts as an answer. A bare Enter gives an empty answer, not an
  // exception.
  if (!std::getline(in, answer))
    throw EndOfInput(
        fmt::format("Standard input ended while waiting for an answer to \"{}\"", trim(question)));
  return answer;
}

// Yes when the answer, trimmed and lower-cased, begins with "y"; Enter means no.
bool ask_yes(std::istream& in, std::ostream& out, const std::string& question) {
  return lower(trim(ask(in, out, question))).starts_with('y');
}

}  // namespace

bool want_interactive(std::istream& in, std::ostream& out) {
  for (;;) {
    const std::string answer =
        lower(trim(ask(in, out,
                       "Type the letter i (then press Enter) to set options interactively or press "
                       "h (then press Enter) "
                       "for help, or just press Enter to continue with default options: ")));
    // The whole answer has to match: " I " starts the set-up once trimmed and lowered, but "help"
    // counts as a wish for the defaults.
    if (answer != "h") return answer == "i";
    out << help_text() << "\n" << std::endl;
  }
}

std::optional<std::int64_t> _get_port_interactively(std::istream& in, std::ostream& out) {
  for (;;) {
    const std::string answer = trim(
        ask(in, out,
            fmt::format("Please specify port to listen on (press Enter to accept default: {}): ",
                        PORT)));
    if (answer.empty()) return std::nullopt;
    const std::optional<std::int64_t> port = parse_whole_number(answer);
    // The listener's own setting allows port 0, to let the system choose, but this prompt refuses
    // it and asks again.
    if (port && *port >= MIN_PORT && *port <= MAX_PORT) return port;
    out << fmt::format("Port needs to be an integer between {}-{}", MIN_PORT, MAX_PORT)
        << std::endl;
  }
}

std::vector<std::string> interactive(std::istream& in, std::ostream& out,
                                     const std::vector<std::string>& kept) {
  out << "Interactive mode is active. Press Enter to accept the default for each choice."
      << std::endl;
  const std::optional<std::int64_t> port = _get_port_interactively(in, out);
  const bool quiet =
      ask_yes(in, out, "Quiet mode (suppresses console output)? (Y/[N], default N): ");
  // Taken as a shell would take it (the README's own example begins with
  // "~/"), without the quotes that a path copied from a file manager has.
  const std::string outfile = typed_path(
      ask(in, out, "Path of file to output current playing song to (no file output by default): "));

  std::vector<std::string> args;
  if (port) args.insert(args.end(), {"--port", std::to_string(*port)});
  if (quiet) args.push_back("--quiet");
  if (!outfile.empty()) {
    args.insert(args.end(), {"--outfile", outfile});
    if (ask_yes(in, out, "Append latest track to end of file? (Y/[N], default N): ")) {
      args.push_back("--append");
      // The count goes on exactly as typed: the option parser reads it the same way.
      const std::string count =
          ask(in, out, "Number of tracks to keep in file (default no limit): ");
      const std::optional<std::int64_t> number = parse_whole_number(count);
      if (number && *number > 0) args.insert(args.end(), {"--max-tracks", count});
    }
  }

  args.insert(args.end(), kept.begin(), kept.end());

  std::string echo = std::string(PROGRAM_NAME) + " ";
  // Quoted where a shell needs it, so that the line can be pasted back.
  for (std::size_t i = 0; i < args.size(); ++i)
    echo += (i == 0 ? "" : " ") + platform::quote_argument(args[i]);
  out << echo << std::endl;
  return args;
}

}  // namespace spinwatch::cli
