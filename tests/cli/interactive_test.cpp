#include "cli/interactive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"

namespace spinwatch::cli {
namespace {

using Args = std::vector<std::string>;

const std::string PORT_QUESTION =
    "Please specify port to listen on (press Enter to accept default: 8000): ";
const std::string PORT_MESSAGE = "Port needs to be an integer between 1-65535\n";
const std::string CHOICE =
    "Type the letter i (then press Enter) to set options interactively or press h (then press "
    "Enter) for "
    "help, or just press Enter to continue with default options: ";

struct Session {
  Args args;
  std::string output;
};

Session run_set_up(const std::string& answers) {
  std::istringstream in(answers);
  std::ostringstream out;
  Args args = interactive(in, out);
  return {args, out.str()};
}

TEST(Interactive, TurnsAnswersIntoArguments) {
  struct Case {
    std::string answers;  // port, quiet, path, then append and count where asked
    Args expected;
  };
  const std::vector<Case> cases = {
      {"\n\n\n", {}},
      {"8000\n\n\n", {"--port", "8000"}},
      {"1\nyes\n\n", {"--port", "1", "--quiet"}},
      {"+0065535\n  Yes\n\n", {"--port", "65535", "--quiet"}},
      {"\ny\n  now.txt \nno\n", {"--quiet", "--outfile", "now.txt"}},
      {"\nmaybe\nnow.txt\nyes\n\n", {"--outfile", "now.txt", "--append"}},
      {"\n\nnow.txt\ny\n 4\n", {"--outfile", "now.txt", "--append", "--max-tracks", " 4"}},
      {"\n\nnow.txt\ny\n0\n", {"--outfile", "now.txt", "--append"}},
      {"\n\nnow.txt\ny\n-2\n", {"--outfile", "now.txt", "--append"}},
      {"\n\nnow.txt\ny\nfive\n", {"--outfile", "now.txt", "--append"}},
      {"\nYES\ndir/now.txt\nY\n5\n",
       {"--quiet", "--outfile", "dir/now.txt", "--append", "--max-tracks", "5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run_set_up(c.answers).args, c.expected) << c.answers;
}

TEST(Interactive, AsksOnlyWhatTheAnswersCallForAndEchoesTheList) {
  const Session none = run_set_up("\n\n\n");
  EXPECT_EQ(none.output,
            "Interactive mode is active. Press Enter to accept the default for each choice.\n" +
                PORT_QUESTION +
                "Quiet mode (suppresses console output)? (Y/[N], default N): "
                "Path of file to output current playing song to (no file output by default): "
                "spinwatch \n");

  const Session all = run_set_up("\ny\nnow.txt\ny\n 4\n");
  EXPECT_TRUE(
      all.output.ends_with("Append latest track to end of file? (Y/[N], default N): "
                           "Number of tracks to keep in file (default no limit): "
                           "spinwatch --quiet --outfile now.txt --append --max-tracks ' 4'\n"));

  const Session no_append = run_set_up("\n\nnow.txt\nn\n");
  EXPECT_EQ(no_append.output.find("Number of tracks"), std::string::npos);
}

// The README's example path, typed with a blank in it, and paths pasted with
// the quotes that a file manager's "Copy as path" adds: each is the path the
// program uses, and the echo line states it so that it can be pasted back
// into a shell.
TEST(Interactive, APathIsTakenAsTheShellWouldTakeIt) {
  struct Case {
    std::string answer;
    std::string path;
    std::string echoed;
  };
  const char* saved = std::getenv("HOME");
  const std::string old_home = saved ? saved : "";
  ::setenv("HOME", "/home/dj", 1);
  for (const Case& c : std::vector<Case>{
           {" ~/my overlay/now.txt ", "/home/dj/my overlay/now.txt",
            "'/home/dj/my overlay/now.txt'"},
           {"\"/srv/my overlay/now.txt\"", "/srv/my overlay/now.txt", "'/srv/my overlay/now.txt'"},
           {" '~/now.txt' ", "/home/dj/now.txt", "/home/dj/now.txt"},
           {"~dj/now.txt", "~dj/now.txt", "'~dj/now.txt'"},
       }) {
    const Session session = run_set_up("\n\n" + c.answer + "\ny\n3\n");
    EXPECT_EQ(session.args, (Args{"--outfile", c.path, "--append", "--max-tracks", "3"}))
        << c.answer;
    EXPECT_TRUE(
        session.output.ends_with("spinwatch --outfile " + c.echoed + " --append --max-tracks 3\n"))
        << session.output;
  }
  // Only quotes: no path, as for an empty answer.
  EXPECT_EQ(run_set_up("\n\n\"\"\n").args, Args{});
  saved ? ::setenv("HOME", old_home.c_str(), 1) : ::unsetenv("HOME");
}

// The set-up does not ask about the overlay: its options from the command
// line end the list and show in the echo line.
TEST(Interactive, KeptOptionsEndTheListAndTheEchoLine) {
  std::istringstream in("9000\n\n\n");
  std::ostringstream out;
  const Args kept = {"--web-port", "8080", "--web-host", "0.0.0.0"};
  EXPECT_EQ(interactive(in, out, kept),
            (Args{"--port", "9000", "--web-port", "8080", "--web-host", "0.0.0.0"}));
  EXPECT_TRUE(out.str().ends_with("spinwatch --port 9000 --web-port 8080 --web-host 0.0.0.0\n"))
      << out.str();
}

TEST(Interactive, PortQuestionRepeatsUntilAValidAnswer) {
  std::istringstream in("0\n65536\nabc\n 080 \n");
  std::ostringstream out;
  EXPECT_EQ(_get_port_interactively(in, out), 80);
  EXPECT_EQ(out.str(), PORT_QUESTION + PORT_MESSAGE + PORT_QUESTION + PORT_MESSAGE + PORT_QUESTION +
                           PORT_MESSAGE + PORT_QUESTION);

  std::istringstream enter("   \n");
  EXPECT_EQ(_get_port_interactively(enter, out), std::nullopt);
}

TEST(Interactive, ChoicePrompt) {
  struct Case {
    std::string answers;
    bool expected;
    int helps;
  };
  for (const Case& c : std::vector<Case>{{"\n", false, 0},
                                         {" i \n", true, 0},
                                         {"I\n", true, 0},
                                         {"x\n", false, 0},
                                         {"H\nh\n\n", false, 2}}) {
    std::istringstream in(c.answers);
    std::ostringstream out;
    EXPECT_EQ(want_interactive(in, out), c.expected) << c.answers;
    std::string expected;
    for (int i = 0; i < c.helps; ++i) expected += CHOICE + help_text() + "\n\n";
    EXPECT_EQ(out.str(), expected + CHOICE) << c.answers;
  }
}

TEST(Interactive, EndOfInputIsAFailure) {
  for (const std::string answers : {"", "\n", "\ny\nnow.txt\ny\n"}) {
    std::istringstream in(answers);
    std::ostringstream out;
    EXPECT_THROW(interactive(in, out), EndOfInput) << answers;
  }
}

}  // namespace
}  // namespace spinwatch::cli
