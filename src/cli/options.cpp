/*
 * Turns command-line arguments into ParsedOptions, and writes the help, usage and error texts that
 * go with them. One CLI11 parser, built on first use, is bound to the fields of one static Values
 * object, so each parse writes to the same place and two parses must not overlap. parse() resets
 * both, runs the parser, converts the collected texts into listener settings and then checks the
 * ports against each other. The help and the usage line are generated from that same parser, so an
 * option added in build_parser() appears in both.
 */
#include "cli/options.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <memory>
#include <sstream>

#include "cli/shell_words.h"
#include "cli/whole_number.h"
#include "intake/stream_url.h"
#include "spinwatch/listener.h"
#include "spinwatch/version.h"

namespace spinwatch::cli {
namespace {

constexpr std::size_t HELP_WIDTH = 80;
// Width of the column with the option names; descriptions get the remaining 80 - 30 = 50
// characters.
constexpr std::size_t NAME_COLUMN = 30;

const char* const TEMPLATE_HELP =
    "Template file to use for output. "
    "Templates are written in spinwatch's template language, described in docs/templates.md. "
    "See README for more details on use. "
    "Note: the --format options is ignored when using a custom template file. "
    "Take care when using templates provided by others on the internet as they can contain "
    "malicious code.";

// Breaks `text` into lines of at most `width` characters at blanks.
std::string wrap(const std::string& text, std::size_t width) {
  // Extraction splits at any white space, so line breaks and repeated blanks in the text become
  // single blanks.
  std::istringstream words(text);
  std::string word, out, line;
  while (words >> word) {
    // The 1 counts the joining blank: at width 50, a line of 45 characters still takes a word of 4
    // but not one of 5. A word longer than the width gets a line of its own, and the test for an
    // empty line keeps a blank line from appearing before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}

// The value texts of one parse; reset before every parse because the parser
// writes only what it is given.
struct Values {
  // The numeric options are held as text, where empty means not given; parse() converts them once
  // the validators have accepted them.
  std::string port;
  bool quiet = false;
  std::string format;
  std::optional<std::string> outfile;
  std::optional<std::string> template_;
  bool append = false;
  std::string max_tracks;
  bool interactive = false;
  bool check = false;
  std::string web_port;
  std::string web_host;
  bool any_source = false;
  std::optional<std::string> password;
  std::optional<std::string> setlist;
  std::optional<std::string> from;
};

Values& values() {
  // The parser keeps references to these fields, so the object has to stay at one address for as
  // long as the parser lives.
  static Values v;
  return v;
}

// Help as: usage line, description, options, epilog; long texts wrapped.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(NAME_COLUMN); }

  // The unused string is the program name CLI11 passes in; usage_line() supplies its own.
  // make_groups() comes from the base class and calls make_option_desc() below for the option
  // texts.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    return usage_line() + "\n\n" + wrap(app->get_description(), HELP_WIDTH) + "\n" +
           make_groups(app, mode) + "\n" + wrap(app->get_footer(), HELP_WIDTH) + "\n";
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    return wrap(option->get_description(), HELP_WIDTH - NAME_COLUMN);
  }
};

// An empty result accepts the text, any other is the error message. Only the form is checked, not
// the range: a source port out of range shows up later as a BindError. The empty description
// matters, because CLI11 would append it to the type name in the help and the usage line.
CLI::Validator whole_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parse_whole_number(text)) return {};
        return fmt::format("'{}' is not a whole number", text);
      },
      "", "WHOLE NUMBER");
}

std::unique_ptr<CLI::App> build_parser() {
  auto app = std::make_unique<CLI::App>(DESCRIPTION, PROGRAM_NAME);
  app->footer(epilog());
  app->formatter(std::make_shared<HelpFormatter>());
  // Applies only to options added after it, so it has to come first. With it, "-p 8000 -p 9000"
  // gives 9000 instead of an error.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->allow_extras(false);
  Values& v = values();
  CLI::Option* port =
      app->add_option("-p,--port", v.port, "Port to listen on for broadcasts from Traktor")
          ->type_name("PORT")
          ->check(whole_number());
  app->add_flag("-q,--quiet", v.quiet, "Suppress console output of currently playing song");
  app->add_option("-f,--format", v.format, "Custom format to use when outputting tracks")
      ->type_name("FORMAT");
  app->add_option("-o,--outfile", v.outfile,
                  "Provide a file path to which the currently playing song should be written")
      ->type_name("OUTFILE");
  app->add_option("-t,--template", v.template_, TEMPLATE_HELP)->type_name("TEMPLATE");
  app->add_flag(
      "-a,--append", v.append,
      "If writing to file, appends newest track to end of file instead of overwriting the file");
  app->add_option("-m,--max-tracks", v.max_tracks,
                  "If appending to a file, the maximum number of tracks to keep in file (by "
                  "default there is "
                  "no limit)")
      ->type_name("MAX_TRACKS")
      ->check(whole_number());
  app->add_option("--setlist", v.setlist,
                  "Append every track to this file with the time it started, one line each "
                  "(M:SS Artist - Title), to paste as video chapters; a CUE sheet when the name "
                  "ends in .cue. A new run adds a new list after a blank line.")
      ->type_name("SETLIST");
  app->add_flag(
      "-i,--interactive", v.interactive,
      "Interactive mode allows for settings to be specified at runtime. These override command "
      "line options.");
  app->add_flag("--check", v.check,
                "Render the format and the template over a few sample tracks, print the results "
                "or the first error, and exit without opening a port (status 1 after an error).");
  app->add_option("--web-port", v.web_port,
                  "Serve a browser overlay (a now-playing page for a browser source, JSON and "
                  "live events) on this port; off by default")
      ->type_name("WEB_PORT")
      ->check(whole_number());
  app->add_option("--web-host", v.web_host,
                  fmt::format("Address for the browser overlay (default {}, this machine only; "
                              "0.0.0.0 opens it to the network)",
                              WEB_HOST))
      ->type_name("WEB_HOST");
  CLI::Option* any_source = app->add_flag(
      "--any-source", v.any_source,
      "Serve every DJ program that can broadcast: SOURCE and PUT on any mount, titles sent as "
      "separate requests (/admin/metadata, /admin.cgi) while the stream runs, audio of any "
      "kind (only Ogg is read for titles), and Shoutcast-style sources on the port after "
      "--port. See README for each program's settings.");
  app->add_option("--password", v.password,
                  "With --any-source: the password that sources and title requests must send "
                  "(any user name); by default none is asked for")
      ->type_name("PASSWORD")
      ->needs(any_source);
  // The exclusions turn a command line with both --from and --port into a usage error, where the
  // port would otherwise go unused without a word.
  app->add_option("--from", v.from,
                  "Read the titles of a stream that is already on air: connect to its http:// "
                  "URL as a listener (no port is opened), report each title when it changes, "
                  "and come back after the server drops the stream. MP3 and AAC streams give "
                  "their ICY titles, Ogg streams their comments. Not with --port or "
                  "--any-source.")
      ->type_name("URL")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            try {
              // Parsed only to learn whether it fails; the option keeps the text as typed.
              intake::parse_stream_url(text);
            } catch (const intake::UrlError& error) {
              return error.what();
            }
            return {};
          },
          "", "URL"))
      ->excludes(port)
      ->excludes(any_source);
  app->set_version_flag("-v,--version", fmt::format("{} {}", PROGRAM_NAME, VERSION));
  return app;
}

}  // namespace

std::string epilog() {
  return fmt::format(
      "Note that you must configure Traktor to broadcast to localhost and the port specified with "
      "the -p, "
      "or --port option (defaults to {}). For the format setting you can use anything, but I "
      "recommend "
      "choosing the lowest bitrate for the sample rate of your system, so most commonly the best "
      "choice "
      "is 44100 Hz, 64 Kbps.",
      PORT);
}

CLI::App& parser() {
  // build_parser() must not reach parser(), directly or through usage_line(), since that would
  // re-enter this initialisation. The formatter calls usage_line() only when help is printed,
  // after the parser exists.
  static const std::unique_ptr<CLI::App> app = build_parser();
  return *app;
}

ParsedOptions parse(const std::vector<std::string>& args) {
  CLI::App& app = parser();
  Values& v = values();
  // Assigned in place, so the parser's references stay valid. Without the reset, a --quiet from
  // the command line would survive into the second parse, which takes the interactive answers.
  v = Values{};
  // Also clears the counts that app.count() reads below.
  app.clear();
  // CLI11 takes the arguments last to first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  app.parse(reversed);
  ParsedOptions parsed{.listener = {}, .interactive = v.interactive, .check = v.check};
  ListenerOptions& o = parsed.listener;
  // The dereference relies on whole_number() having accepted the text during app.parse().
  o.port = v.port.empty() ? PORT : *parse_whole_number(v.port);
  o.quiet = v.quiet;
  // Tested by count, not by emptiness, so that an explicitly empty format stays empty and check()
  // can refuse it.
  if (app.count("--format") > 0) o.output_format = v.format;
  // Where no shell expanded a leading "~", the program does (the README's
  // examples use it).
  if (v.outfile) o.outfile = command_line_path(*v.outfile);
  o.template_name = command_line_path(v.template_.value_or(""));
  o.append = v.append;
  if (!v.max_tracks.empty()) o.max_tracks = parse_whole_number(v.max_tracks);
  if (!v.web_port.empty()) o.web_port = parse_whole_number(v.web_port);
  if (app.count("--web-host") > 0) o.web_host = v.web_host;
  o.any_source = v.any_source;
  o.password = v.password;
  if (v.setlist) o.setlist = command_line_path(*v.setlist);
  o.from = v.from;
  // Needs the ports and any_source already set. For example, --any-source with --web-port 8001 is
  // refused at the default port 8000, because 8001 is the port after it. The exception is a
  // CLI::Error, so it is reported like any other usage error.
  if (const std::string conflict = web_port_conflict(o); !conflict.empty())
    throw CLI::ValidationError(conflict);
  return parsed;
}

int report_parse_outcome(const std::exception& error, std::ostream& out, std::ostream& err) {
  // Help and version requests are CLI::Error types too, so they are picked out before the rest is
  // treated as a fault.
  if (dynamic_cast<const CLI::CallForHelp*>(&error) != nullptr) {
    out << help_text() << std::flush;
    return 0;
  }
  if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) {
    out << error.what() << std::endl;
    return 0;
  }
  err << usage_line() << '\n'
      << fmt::format("{}: error: {}", PROGRAM_NAME, error.what()) << std::endl;
  return 2;
}

std::string help_text() { return parser().help(); }

std::string usage_line() {
  std::string line = fmt::format("Usage: {}", PROGRAM_NAME);
  for (const CLI::Option* option : parser().get_options()) {
    const auto& shorts = option->get_snames();
    // Gives "[-p PORT]" where a short name exists and "[--check]" otherwise. An option without a
    // short name must have a long one, or front() would read an empty list; a positional argument
    // has neither.
    std::string name = shorts.empty() ? "--" + option->get_lnames().front() : "-" + shorts.front();
    if (!option->get_type_name().empty()) name += " " + option->get_type_name();
    line += " [" + name + "]";
  }
  return line;
}

}  // namespace spinwatch::cli
