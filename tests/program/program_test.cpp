// The program as a user runs it: the real executable, driven through its
// standard input and output, and interrupted with SIGINT.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "platform/tcp_server.h"
#include "spinwatch/version.h"
#include "support/child_process.h"
#include "support/ogg_builder.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch::cli {
namespace {

using testing_support::ChildProcess;
using Args = std::vector<std::string>;

// The text starts with a line break, so it leaves an unfinished prompt line; after a finished line
// it shows as an empty line and then " Exiting".
const std::string EXITING = "\n Exiting\n";
const std::string CHOICE =
    "Type the letter i (then press Enter) to set options interactively or press h (then press "
    "Enter) for "
    "help, or just press Enter to continue with default options: ";

std::string free_port() { return std::to_string(testing_support::free_port()); }

// `args` is taken by value so that the executable can go in front as argv[0], which ChildProcess
// also passes to execv. The child changes to `directory` first, so relative file names in `args`
// are looked up there.
ChildProcess spinwatch(Args args, const std::string& directory = ".") {
  args.insert(args.begin(), SPINWATCH_EXE);
  return ChildProcess(args, directory);
}

TEST(Program, HelpAndVersionEndWithStatus0) {
  ChildProcess help = spinwatch({"--help"});
  // wait_exit also reads both pipes to their end, so out() and err() are complete only after it.
  EXPECT_EQ(help.wait_exit(), 0);
  EXPECT_EQ(help.out(), help_text());
  ChildProcess version = spinwatch({"-v"});
  EXPECT_EQ(version.wait_exit(), 0);
  EXPECT_EQ(version.out(), std::string("spinwatch ") + VERSION + "\n");
  EXPECT_EQ(version.err(), "");
}

TEST(Program, UsageErrorsEndWithStatus2BeforeAnyPrompt) {
  // In turn: an unknown option, a port that is no number, a number with a letter after it, and an
  // argument without an option.
  for (const Args& args :
       {Args{"--bogus"}, Args{"--port", "abc"}, Args{"-p", "80x"}, Args{"now.txt"}}) {
    ChildProcess child = spinwatch(args);
    EXPECT_EQ(child.wait_exit(), 2) << args.front();
    EXPECT_EQ(child.out(), "");
    EXPECT_TRUE(child.err().starts_with(usage_line() + "\nspinwatch: error: ")) << child.err();
  }
}

TEST(Program, MissingTemplateFileIsReportedAndServingGoesOn) {
  const std::string port = free_port();
  ChildProcess child = spinwatch({"-p", port, "--template", "no/such.tpl"});
  // Waiting for this line puts the interrupt after the template has been reported. The line is
  // printed before the bind, so it does not prove that the port accepts connections yet.
  ASSERT_TRUE(child.wait_for_output("Listening on port " + port + ".\n")) << child.out();
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.out(),
            "Error encountered while trying to read template file (no/such.tpl).\nThe file cannot "
            "be read: No such file or directory.\nListening on port " +
                port + ".\n" + EXITING);
}

// --interactive wins over everything on the command line: the format and the
// template given there are dropped, so no template file is read.
TEST(Program, InteractiveSetUpReplacesTheCommandLine) {
  const std::string port = free_port();
  ChildProcess child = spinwatch({"-f", "{{title}}", "--interactive", "-t", "no/such.tpl", "-q"});
  // The first line break ends the port; the other two are empty answers that take the defaults.
  // They must be enough to start serving, because the input stays open and a further question
  // would wait until the test's patience runs out.
  child.send(port + "\n\n\n");
  ASSERT_TRUE(child.wait_for_output("Listening on port " + port + ".\n")) << child.out();
  EXPECT_EQ(child.out().find("Error encountered"), std::string::npos);
  EXPECT_EQ(child.out().find(CHOICE), std::string::npos);
  // The echoed command holds the port alone, so -f, -t and -q are all gone. That -q is gone also
  // shows in the start-up line, which quiet mode leaves out.
  EXPECT_NE(child.out().find("): spinwatch --port " + port + "\n"), std::string::npos)
      << child.out();
  testing_support::stream(static_cast<std::uint16_t>(std::stoi(port)),
                          testing_support::three_tracks());
  ASSERT_TRUE(child.wait_for_output("Listening on port " + port + ".\n" +
                                    testing_support::THREE_TRACK_LINES))
      << child.out();
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_TRUE(child.out().ends_with(EXITING));
}

// No arguments: the choice prompt; h shows the help, two empty lines and the
// prompt again; i starts the set-up, whose answers go through the port loop,
// the yes rule and the count rule.
TEST(Program, ChoicePromptHelpThenSetUp) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("spinwatch-program-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string port = free_port();
  {
    // The inner block destroys the child, killing it if it still runs, before its working
    // directory is removed.
    ChildProcess child = spinwatch({}, dir.string());
    child.send("H\n");
    ASSERT_TRUE(child.wait_for_output(CHOICE + help_text() + "\n\n" + CHOICE)) << child.out();
    // Spaces around "i" are ignored; 0 is out of range and abc is no integer, so the port is asked
    // for three times. The remaining lines answer quiet, output file, append and track count.
    child.send(" i \n0\nabc\n" + port + "\n Yes\n  now.txt \ny\n 4\n");
    // The file name loses its spaces but the count keeps its leading one, so the echo has to quote
    // it as ' 4' to stay one argument.
    const std::string echo =
        "spinwatch --port " + port + " --quiet --outfile now.txt --append --max-tracks ' 4'\n";
    ASSERT_TRUE(child.wait_for_output(echo)) << child.out();
    EXPECT_NE(child.out().find("Port needs to be an integer between 1-65535\nPlease specify port"),
              std::string::npos);
    child.interrupt();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_TRUE(child.out().ends_with(echo + EXITING)) << child.out();  // quiet: no start-up lines
    EXPECT_EQ(child.err(), "");
  }
  // No track was sent, so the output file is created without waiting for one.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "now.txt"));
  std::filesystem::remove_all(dir);
}

TEST(Program, CtrlCAtAPromptExitsWithStatus0) {
  for (const Args& args : {Args{}, Args{"-i"}}) {
    ChildProcess child = spinwatch(args);
    // Without arguments the first prompt is the choice; -i skips it and asks for the port at once.
    ASSERT_TRUE(child.wait_for_output(args.empty() ? CHOICE : "Please specify port"))
        << child.out();
    child.interrupt();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_TRUE(child.out().ends_with(": " + EXITING)) << child.out();
  }
}

TEST(Program, CtrlCDuringAStreamExitsWithStatus0) {
  using namespace testing_support;
  // The free_port of this namespace hides the one the using-directive brings in, so this is a
  // string; the number has to be asked for with the qualified name.
  const std::string port = free_port();
  ChildProcess child = spinwatch({"--port", port});
  const int source = connect_when_listening(static_cast<std::uint16_t>(std::stoi(port)));
  ASSERT_GE(source, 0);
  // Only the beginning of the stream is sent and the socket stays open, so the interrupt meets a
  // connection that is still being read.
  send_all(source, SOURCE_HEAD + three_tracks().substr(0, AFTER_FIRST_HEADER));
  ASSERT_TRUE(child.wait_for_output("Artist One - Title & One\n")) << child.out();
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.out(), "Listening on port " + port + ".\nArtist One - Title & One\n" + EXITING);
  EXPECT_EQ(child.err(), "");
  drain_until_closed(source);
  ::close(source);
}

// The report of a failed connection says which text is at fault, and where.
TEST(Program, TemplateFaultIsReportedWithTheTemplateFileAndLine) {
  using namespace testing_support;
  output::testing::TempDir dir;
  std::ofstream(dir / "now.tpl") << "{{ tracks[-1]['artist'] }}\n{{ album }}\n";
  const std::uint16_t port = testing_support::free_port();
  ChildProcess child = spinwatch({"-p", std::to_string(port), "-o", "now.txt", "-t", "now.tpl"},
                                 dir.path().string());
  const std::string first = "Artist One - Title & One\n";
  stream(port, three_tracks());
  // The stream holds three tracks, but the failed render ends its connection after the first. That
  // is why the two streams together give the same line twice in a row.
  ASSERT_TRUE(child.wait_for_output(first)) << child.out();
  stream(port, three_tracks());  // its line comes after the first stream's report
  ASSERT_TRUE(child.wait_for_output(first + first)) << child.out();
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
  // The client's port number, which comes before this text, is not known here, so the report is
  // checked in two pieces around it.
  const std::string report =
      " failed: template now.tpl, line 2: NameError: name 'album' is not defined\n";
  EXPECT_TRUE(child.err().starts_with("Connection from 127.0.0.1:")) << child.err();
  EXPECT_NE(child.err().find(report), std::string::npos) << child.err();
  EXPECT_EQ(slurp(dir / "now.txt"), "");  // nothing of a failed render is written
}

// --check renders and exits: no port is opened, whatever -p says.
TEST(Program, CheckExitsWith0Or1WithoutOpeningThePort) {
  output::testing::TempDir dir;
  std::ofstream(dir / "good.tpl") << "{{ tracks[-1].get('album', '') }}\n";
  std::ofstream(dir / "bad.tpl") << "% for t in tracks:\n{{ t['album'] }}\n% end\n";
  platform::TcpServer holder(0, -1);  // a port in use: a check that bound it would fail
  const std::string port = std::to_string(holder.port());
  ChildProcess good = spinwatch({"--check", "-p", port, "-t", "good.tpl"}, dir.path().string());
  EXPECT_EQ(good.wait_exit(), 0) << good.err();
  EXPECT_EQ(good.err(), "");
  EXPECT_NE(good.out().find("Output file:\n  Field Recordings\n"), std::string::npos) << good.out();
  EXPECT_EQ(good.out().find("Listening"), std::string::npos);

  ChildProcess bad = spinwatch({"--check", "-p", port, "-t", "bad.tpl"}, dir.path().string());
  EXPECT_EQ(bad.wait_exit(), 1);
  EXPECT_EQ(bad.err(),
            "spinwatch: check failed at sample track 2: template bad.tpl, line 2: KeyError: "
            "'album'\n");
}

TEST(Program, EndOfInputAtAPromptFailsWithStatus1) {
  ChildProcess child = spinwatch({"--interactive"});
  // The empty line accepts the default port, so the input ends at the quiet question, which the
  // error must quote.
  child.send("\n");
  // The pipes are opened close-on-exec, so the program holds no copy of this writing end and
  // closing ours is enough to end its input.
  child.close_input();
  EXPECT_EQ(child.wait_exit(), 1);
  EXPECT_EQ(child.err(),
            "spinwatch: Standard input ended while waiting for an answer to \"Quiet mode "
            "(suppresses console "
            "output)? (Y/[N], default N):\"\n");
}

TEST(Program, PortInUseFailsWithStatus1AfterTheStartUpLine) {
  // Port 0 lets the system pick a free port, which the holder keeps in use until the test ends.
  platform::TcpServer holder(0, -1);
  const std::string port = std::to_string(holder.port());
  ChildProcess child = spinwatch({"-p", port});
  EXPECT_EQ(child.wait_exit(), 1);
  EXPECT_EQ(child.out(), "Listening on port " + port + ".\n");
  EXPECT_EQ(child.err(), "spinwatch: Cannot listen on port " + port +
                             ": Address already in use. Choose another port with --port\n");
}

TEST(Program, PortBeyondSixtyFourBitsReachesTheBind) {
  // The number is above the largest signed 64-bit value and is cut down to it,
  // 9223372036854775807. It still counts as a number, so the failure is the bind's status 1 and
  // not the usage error's 2.
  ChildProcess child = spinwatch({"--port", "99999999999999999999", "-q"});
  EXPECT_EQ(child.wait_exit(), 1);
  EXPECT_EQ(child.err(),
            "spinwatch: Cannot listen on port 9223372036854775807: ports run from 0 to 65535. "
            "Choose another port with --port\n");
}

// Whether the process has a handler for Ctrl-C and waits in a system call
// (for a FIFO's writer: open() or a poll), as /proc tells; polled up to ten seconds, so that
// the interrupt is not sent before the program is where the test means it to be.
bool waits_with_ctrl_c_handled(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  for (int i = 0; i < 1000; ++i) {
    std::ifstream status(proc + "status");
    std::string line;
    // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGINT is 2, so a mask of 4002
    // shifted right by 1 is 2001, whose lowest bit is set: handled.
    bool handled = false;
    while (std::getline(status, line))
      if (line.rfind("SigCgt:", 0) == 0)
        handled = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    std::ifstream syscall(proc + "syscall");
    // For a process that is not blocked the file says "running" in place of a number; the read
    // then fails and stores 0, which is none of the calls looked for.
    long number = -1;
    syscall >> number;
    // Both are needed: without the handler SIGINT would kill the child, and with the handler alone
    // it might not have reached the FIFO yet.
    if (handled &&
        (number == SYS_openat || number == SYS_open || number == SYS_poll || number == SYS_ppoll))
      return true;
    ::usleep(10'000);
  }
  return false;
}

TEST(Program, CtrlCWhileATemplateFifoHasNoWriter) {
  output::testing::TempDir dir;
  const std::string fifo = dir / "template.fifo";
  // Opening a FIFO to read blocks until something opens it to write, which nothing does here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess child = spinwatch({"-p", free_port(), "-t", fifo});
  ASSERT_TRUE(waits_with_ctrl_c_handled(child.pid()));
  child.interrupt();
  EXPECT_TRUE(child.ends_within(testing_support::CTRL_C_PATIENCE));
  EXPECT_EQ(child.wait_exit(), 0);
  // There is no "Listening" line, because the template is read before it is printed.
  EXPECT_EQ(child.out(), EXITING);
}

// One track whose console line is far larger than a pipe holds.
void send_track_with_long_title(std::uint16_t port) {
  const int fd = testing_support::connect_when_listening(port);
  ASSERT_GE(fd, 0);
  intake::testing::OggBuilder stream;
  // The title is 1,048,576 bytes, while a Linux pipe holds 65,536 by default.
  stream.long_packet(
      intake::testing::comment_packet({"ARTIST=A", "TITLE=" + std::string(1u << 20, 't')}));
  testing_support::send_all(fd, testing_support::SOURCE_HEAD + stream.bytes);
  ::close(fd);
}

TEST(Program, CtrlCWhileStandardOutputIsNotRead) {
  const std::string port = free_port();
  ChildProcess child = spinwatch({"-p", port});
  ASSERT_TRUE(child.wait_for_output("Listening on port " + port + ".\n"));
  // From here on nobody reads the output: the line fills the pipe and the
  // program waits to write the rest.
  send_track_with_long_title(static_cast<std::uint16_t>(std::stoi(port)));
  ::usleep(500'000);
  child.interrupt();
  // ends_within must come first because it does not read: wait_exit would empty the pipe and free
  // the blocked write, and the test would prove nothing.
  EXPECT_TRUE(child.ends_within(testing_support::CTRL_C_PATIENCE));
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(Program, CtrlCDuringALongRender) {
  output::testing::TempDir dir;
  const std::string port = free_port();
  ChildProcess child = spinwatch(
      {"-p", port, "-q", "-o", dir / "now.txt", "-f", "% while True:\n% pass\n% end\n{{title}}"});
  // Quiet mode prints no line to wait for, so the connection itself shows that the program is
  // listening.
  const int fd =
      testing_support::connect_when_listening(static_cast<std::uint16_t>(std::stoi(port)));
  ASSERT_GE(fd, 0);
  testing_support::send_all(fd, testing_support::SOURCE_HEAD + testing_support::three_tracks());
  ::usleep(500'000);  // the endless render of the first track is running by now
  child.interrupt();
  EXPECT_TRUE(child.ends_within(testing_support::CTRL_C_PATIENCE));
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.out(), EXITING);
  ::close(fd);
}

TEST(Program, ClosedStandardOutputEndsWithStatus1AndSaysWhy) {
  const std::string port = free_port();
  ChildProcess child = spinwatch({"-p", port});
  ASSERT_TRUE(child.wait_for_output("Listening on port " + port + ".\n"));
  // The start-up line has already been read, so the first track's line is the write that fails.
  child.close_output();
  testing_support::stream(static_cast<std::uint16_t>(std::stoi(port)),
                          testing_support::three_tracks());
  // A child killed by a signal would give -1, so status 1 shows that the program handled the
  // failed write itself.
  EXPECT_EQ(child.wait_exit(), 1);
  EXPECT_EQ(child.err(),
            "spinwatch: cannot write to standard output (Broken pipe); whatever reads it has "
            "stopped. Use --quiet to run without console output.\n");
}

}  // namespace
}  // namespace spinwatch::cli
