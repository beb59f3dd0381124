#include "cli/program.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "cli/check.h"
#include "cli/interactive.h"
#include "cli/options.h"
#include "cli/template_file.h"
#include "platform/console_input.h"
#include "platform/console_output.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/tcp_server.h"
#include "spinwatch/listener.h"

namespace spinwatch::cli {
namespace {

// Standard input for the prompts, interruptible by Ctrl-C.
std::istream& console_in() {
  static platform::InterruptibleInput buffer(STDIN_FILENO,
                                             [] { platform::interrupt::exit_program(); });
  static std::istream in(&buffer);
  return in;
}

// Standard output and error through buffers that Ctrl-C can always get past
// (a host that stops reading would otherwise hold the program in a write).
// Made once and never destroyed: the streams flush into them at exit.
void use_interruptible_console() {
  platform::ignore_broken_pipe();
  const auto interrupted = [] { platform::interrupt::exit_program(); };
  static auto* const out = new platform::InterruptibleOutput(
      STDOUT_FILENO, interrupted, [](const std::system_error& failure) {
        std::cerr << PROGRAM_NAME << ": cannot write to standard output ("
                  << failure.code().message()
                  << "); whatever reads it has stopped. Use --quiet to run without console "
                     "output."
                  << std::endl;
        std::exit(1);
      });
  // Nothing is left to report a failure of the error output on.
  static auto* const err = new platform::InterruptibleOutput(STDERR_FILENO, interrupted,
                                                             [](const std::system_error&) {});
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
}

// An error that ends the program stays on screen in a window that closes
// with it (Windows, started by a double-click) until Enter is pressed.
int after_error(int status) {
  if (platform::console_closes_with_program()) {
    std::cout << "Press Enter to close this window." << std::flush;
    std::string line;
    std::getline(console_in(), line);
  }
  return status;
}

ParsedOptions parse_or_exit(const std::vector<std::string>& args) {
  try {
    return parse(args);
  } catch (const CLI::Error& outcome) {
    const int status = report_parse_outcome(outcome, std::cout, std::cerr);
    std::exit(status == 0 ? 0 : after_error(status));
  }
}

}  // namespace

void _exit(std::optional<int> status) {
  std::cout << "\n Exiting" << std::endl;
  std::exit(status.value_or(0));
}

void main(const std::vector<std::string>& args) {
  ParsedOptions options = parse_or_exit(args);
  if (options.check) std::exit(check(options));
  if (options.interactive || (args.empty() && want_interactive(console_in(), std::cout))) {
    // The set-up's answers replace the command line, except for the overlay's
    // options, which it does not ask about.
    const ListenerOptions& given = options.listener;
    std::vector<std::string> kept;
    if (given.web_port) {
      kept = {"--web-port", std::to_string(*given.web_port)};
      if (given.web_host != WEB_HOST) kept.insert(kept.end(), {"--web-host", given.web_host});
    }
    options = parse_or_exit(interactive(console_in(), std::cout, kept));
  }
  ListenerOptions& settings = options.listener;
  if (!settings.template_name.empty())
    settings.template_ = _read_template_file(settings.template_name);

  Listener listener(std::move(settings));
  listener.start();
}

int run(int argc, char** argv) {
  parser();
  platform::interrupt::install_program_handler([] { _exit(); });
  platform::use_utf8_console();
  use_interruptible_console();
  try {
    main(platform::program_arguments(argc, argv));
    return 0;
  } catch (const platform::Interrupted&) {
    _exit();  // a wait outside serving, such as reading a template from a FIFO
  } catch (const std::exception& failure) {
    // Ctrl-C that came during work that does not wait (reading the template,
    // preparing the file) still ends the program as an interrupt.
    if (platform::interrupt::pending()) _exit();
    std::cerr << PROGRAM_NAME << ": " << failure.what();
    if (dynamic_cast<const BindError*>(&failure) != nullptr)
      std::cerr << ". Choose another port with --port";
    if (dynamic_cast<const WebBindError*>(&failure) != nullptr)
      std::cerr << ". Choose another with --web-port or --web-host";
    std::cerr << std::endl;
    return after_error(1);
  }
}

}  // namespace spinwatch::cli
