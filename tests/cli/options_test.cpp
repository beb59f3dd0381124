#include "cli/options.h"
#include "spinwatch/version.h"

#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace spinwatch::cli {
namespace {

using Args = std::vector<std::string>;

TEST(Options, DefaultsWhenNothingIsGiven) {
  const ParsedOptions o = parse({});
  EXPECT_EQ(o.listener.port, 8000);
  EXPECT_FALSE(o.listener.quiet);
  EXPECT_EQ(o.listener.output_format, "{{artist}} - {{title}}");
  EXPECT_EQ(o.listener.outfile, std::nullopt);
  EXPECT_EQ(o.listener.template_name, "");
  EXPECT_FALSE(o.listener.append);
  EXPECT_EQ(o.listener.max_tracks, std::nullopt);
  EXPECT_FALSE(o.interactive);
  EXPECT_FALSE(o.check);
  EXPECT_EQ(o.listener.web_port, std::nullopt);
  EXPECT_EQ(o.listener.web_host, "127.0.0.1");
}

TEST(Options, ReadsEveryOptionInItsForms) {
  const ParsedOptions o = parse({"-p8001", "--quiet", "--format={{title}}", "-o", "now.txt", "-t",
                                 "t.tpl", "-a", "--max-tracks", " +5 ", "-i", "--check"});
  EXPECT_EQ(o.listener.port, 8001);
  EXPECT_TRUE(o.listener.quiet);
  EXPECT_EQ(o.listener.output_format, "{{title}}");
  EXPECT_EQ(o.listener.outfile, "now.txt");
  EXPECT_EQ(o.listener.template_name, "t.tpl");
  EXPECT_TRUE(o.listener.append);
  EXPECT_EQ(o.listener.max_tracks, 5);
  EXPECT_TRUE(o.interactive);
  EXPECT_TRUE(o.check);

  const ParsedOptions grouped = parse({"-qa", "-p", "0", "-o", ""});
  EXPECT_TRUE(grouped.listener.quiet && grouped.listener.append);
  EXPECT_EQ(grouped.listener.port, 0);
  EXPECT_EQ(grouped.listener.outfile, "");

  const ParsedOptions web = parse({"--web-port", "8080", "--web-host=0.0.0.0"});
  EXPECT_EQ(web.listener.web_port, 8080);
  EXPECT_EQ(web.listener.web_host, "0.0.0.0");
  EXPECT_FALSE(web.listener.any_source);
  EXPECT_EQ(web.listener.password, std::nullopt);

  const ParsedOptions any = parse({"--any-source", "--password", "s3cret"});
  EXPECT_TRUE(any.listener.any_source);
  EXPECT_EQ(any.listener.password, "s3cret");

  EXPECT_EQ(parse({"--setlist", "set.cue"}).listener.setlist, "set.cue");
  EXPECT_EQ(parse({}).listener.setlist, std::nullopt);

  EXPECT_EQ(parse({"--from", "http://radio:8000/live"}).listener.from, "http://radio:8000/live");
  EXPECT_EQ(parse({}).listener.from, std::nullopt);
  // Listening to a stream binds no source port: the overlay may have 8000.
  EXPECT_EQ(parse({"--from", "http://radio/live", "--web-port", "8000"}).listener.web_port, 8000);
}

TEST(Options, LastValueWinsAndNothingCarriesOverBetweenParses) {
  // Short and long names count as the same option when repeated, so "--format b" replaces "-f a".
  // The last -m also shows that "-4" after an option is taken as its value, not as another option.
  const ParsedOptions twice =
      parse({"-p", "1", "-p", "70000", "-f", "a", "--format", "b", "-m", "3", "-m", "-4"});
  EXPECT_EQ(twice.listener.port, 70000);  // no range check here: binding refuses it later
  EXPECT_EQ(twice.listener.output_format, "b");
  EXPECT_EQ(twice.listener.max_tracks, -4);

  // The parse above set the port, the format and the track limit, so a value kept between calls
  // would show up here in place of the defaults.
  const ParsedOptions fresh = parse({"-q"});
  EXPECT_EQ(fresh.listener.port, 8000);
  EXPECT_EQ(fresh.listener.output_format, "{{artist}} - {{title}}");
  EXPECT_EQ(fresh.listener.max_tracks, std::nullopt);
}

TEST(Options, UsageErrorsGoToStandardErrorWithStatus2) {
  struct Case {
    Args args;
    std::string fault;
  };
  for (const Case& c : std::vector<Case>{
           {{"--port", "abc"}, "--port: 'abc' is not a whole number"},
           {{"-m", "0x10"}, "--max-tracks: '0x10' is not a whole number"},
           {{"now.txt"}, "now.txt"},
           {{"--bogus"}, "--bogus"},
           {{"-o"}, "--outfile"},
           {{"--web-port", "http"}, "--web-port: 'http' is not a whole number"},
           {{"--password", "pw"}, "--password requires --any-source"},
           {{"--from", "https://radio/live"},
            "--from: \"https://radio/live\" is an https:// address: spinwatch reads streams over "
            "plain http:// only"},
           {{"--from", "radio:8000"}, "is not an http:// address"},
           // Listening to a stream opens no port and serves no source.
           {{"--from", "http://radio/live", "-p", "9000"}, "--port excludes --from"},
           {{"--any-source", "--from", "http://radio/live"}, "--any-source excludes --from"},
           {{"-p", "9000", "--web-port", "9000"},
            "--web-port 9000 is the port that sources connect to (-p); give the overlay a port "
            "of its own"},
           {{"--web-port", "8000"}, "--web-port 8000 is the port that sources connect to (-p)"},
           {{"--any-source", "--web-port", "8001"},
            "--web-port 8001 is the port after -p 8000, where Shoutcast-style sources connect "
            "with --any-source; give the overlay another port"},
       }) {
    std::ostringstream out, err;
    try {
      parse(c.args);
      ADD_FAILURE() << c.args.front() << " parsed";
    } catch (const CLI::Error& error) {
      EXPECT_EQ(report_parse_outcome(error, out, err), 2);
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(err.str().starts_with(usage_line() + "\nspinwatch: error: ")) << err.str();
    EXPECT_NE(err.str().find(c.fault), std::string::npos) << err.str();
  }
}

TEST(Options, HelpAndVersionGoToStandardOutputWithStatus0) {
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"-v"}, Args{"--version"}}) {
    std::ostringstream out, err;
    try {
      parse(args);
      ADD_FAILURE() << args.front() << " parsed";
    } catch (const CLI::Error& error) {
      EXPECT_EQ(report_parse_outcome(error, out, err), 0);
    }
    EXPECT_EQ(err.str(), "");
    // The letter h picks the expected text: "-h" and "--help" contain it, "-v" and "--version" do
    // not.
    EXPECT_EQ(out.str(), args.front().find('h') != std::string::npos
                             ? help_text()
                             : std::string("spinwatch ") + VERSION + "\n");
  }
}

TEST(Options, HelpListsTheOptionsInOrderWithUpperCaseValueNames) {
  EXPECT_EQ(usage_line(),
            "Usage: spinwatch [-h] [-p PORT] [-q] [-f FORMAT] [-o OUTFILE] [-t TEMPLATE] [-a] [-m "
            "MAX_TRACKS] [--setlist SETLIST] [-i] [--check] "
            "[--web-port WEB_PORT] [--web-host WEB_HOST] [--any-source] [--password PASSWORD] "
            "[--from URL] [-v]");
  const std::string help = help_text();
  std::size_t at = 0;
  for (const std::string& piece :
       {usage_line(),
        std::string("Use Traktor's broadcast functionality"),
        std::string("-h,--help"),
        std::string("-p,--port PORT"),
        std::string("-q,--quiet"),
        std::string("-f,--format FORMAT"),
        std::string("-o,--outfile OUTFILE"),
        std::string("-t,--template TEMPLATE"),
        std::string("docs/templates.md"),
        std::string("-a,--append"),
        std::string("-m,--max-tracks MAX_TRACKS"),
        std::string("--setlist SETLIST"),
        std::string("-i,--interactive"),
        std::string("--check"),
        std::string("--web-port WEB_PORT"),
        std::string("--web-host WEB_HOST"),
        std::string("--any-source"),
        std::string("--password PASSWORD"),
        std::string("--from URL"),
        std::string("-v,--version"),
        std::string("Note that you must configure Traktor to broadcast to localhost")}) {
    const std::size_t found = help.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " missing or out of order in\n" << help;
    at = found + piece.size();
  }
}

}  // namespace
}  // namespace spinwatch::cli
