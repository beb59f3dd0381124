// The memory that preparing a large template takes, measured on the real
// program: a 12 MB template file took up to 1.8 GB before its program lines,
// tokens and syntax tree were counted against the preparation budget.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "lang/preparation.h"
#include "lang/program.h"
#include "support/child_process.h"
#include "support/ogg_builder.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

struct Finished {
  int status = -1;
  std::size_t peak = 0;  // the most memory it ever held (resident), in bytes
  std::string err;
};

// Runs the program to its end, its output discarded; its status, peak memory
// and error output. The peak is taken by a small process that starts it
// (peak_of), so that it is the program's own in a suite run in one process too.
Finished run_to_end(const std::vector<std::string>& arguments, const std::string& err_path) {
  const std::string peak_path = err_path + ".peak";
  std::vector<std::string> argv = {PEAK_OF_EXE, peak_path, SPINWATCH_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // Freed memory goes straight back, not into the sanitizer's quarantine
  // (which would hold hundreds of megabytes of it).
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = std::string(options ? options : "") + ":quarantine_size_mb=0";
#endif
  const pid_t pid = ::fork();
  if (pid == 0) {
#if defined(__SANITIZE_ADDRESS__)
    ::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
#endif
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  Finished finished;
  int raw = 0;
  if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) return finished;
  finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream peak(peak_path);
  std::size_t kib = 0;
  if (peak >> kib) finished.peak = kib * 1024;
  std::ifstream in(err_path);
  finished.err.assign(std::istreambuf_iterator<char>(in), {});
  return finished;
}

// `--check` of a template file with this text, written in `dir` as `name`.
Finished check_template(const output::testing::TempDir& dir, const std::string& name,
                        const std::string& text) {
  const std::string path = dir / name;
  std::ofstream(path) << text;
  return run_to_end({"--check", "-q", "-t", path}, dir / "err");
}

constexpr std::size_t MB = 1'000'000;

TEST(TemplateMemory, LargeTemplateIsRefusedWithinThePreparationBudget) {
  output::testing::TempDir dir;
  const std::size_t size = 12 * MB;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"one list of six million items", "% x = [" +
                                            [&] {
                                              std::string items;
                                              while (items.size() < size) items += "1,";
                                              return items;
                                            }() +
                                            "]\n"},
      {"lines of output expressions",
       [&] {
         std::string lines;
         while (lines.size() < size) lines += "{{a}}{{b}}{{c}}{{d}}{{e}}{{f}}{{g}}{{h}}\n";
         return lines;
       }()},
  };
  const Finished small = check_template(dir, "small.tpl", "{{ tracks }}\n");
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_GT(small.peak, 0u);
  for (const auto& c : cases) {
    const Finished big = check_template(dir, "big.tpl", c.text);
    EXPECT_EQ(big.status, 1) << c.what;
    EXPECT_GT(big.peak, small.peak) << c.what;
    EXPECT_NE(big.err.find("MemoryError: the template is too large: preparing it takes more "
                           "than 64 MiB"),
              std::string::npos)
        << c.what << ": " << big.err;
    // The budget, the template's text (read, kept and scanned) and the
    // program around them.
    const std::size_t bound = lang::MAX_PREPARATION_MEMORY + 3 * size + 12 * MB;
#if defined(__SANITIZE_ADDRESS__)
    // Shadow memory and the allocator's red zones add to what is resident:
    // measured from a small run's peak.
    EXPECT_LT(big.peak, small.peak + 2 * bound)
        << c.what << ": " << big.peak / MB << " MB, " << small.peak / MB << " MB for a small one";
#else
    EXPECT_LT(big.peak, bound) << c.what << ": " << big.peak / MB << " MB";
#endif
  }
}

TEST(TemplateMemory, LargeTextFitsTheBudget) {
  // Twelve megabytes of plain text are prepared and rendered.
  output::testing::TempDir dir;
  std::string text;
  while (text.size() < 12 * MB) text += std::string(99, 'x') + "\n";
  const Finished finished = check_template(dir, "text.tpl", text);
  EXPECT_EQ(finished.status, 0) << finished.err;
}

// What escaping, repr, JSON and sorting build is asked of the render's budget
// before it grows, so that a render past the budget fails before its peak
// passes twice the budget (each took 140 to 230 MB before).
TEST(TemplateMemory, GrowingTextsAndSortsAskTheBudgetFirst) {
  output::testing::TempDir dir;
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"escaping apostrophes", "% s = \"'\" * (12 * 2**20)\n{{ s }}\n"},
      {"JSON of control characters", "{{! json('\\x01' * (12 * 2**20)) }}\n"},
      {"repr of control characters", "{{! repr('\\x01' * (16 * 2**20)) }}\n"},
      {"sorted with a key", "{{ len(sorted(range(3 * 10**6), key=abs)) }}\n"},
      {"list.sort with a key", "% l = list(range(3 * 10**6))\n% l.sort(key=abs)\n{{ len(l) }}\n"},
  };
  const Finished small = check_template(dir, "small.tpl", "{{ tracks }}\n");
  ASSERT_EQ(small.status, 0) << small.err;
  const std::size_t budget = lang::Limits{}.max_memory;
  for (const auto& c : cases) {
    const Finished big = check_template(dir, "big.tpl", c.text);
    EXPECT_EQ(big.status, 1) << c.what;
    EXPECT_GT(big.peak, small.peak) << c.what;
    EXPECT_NE(big.err.find("MemoryError: the template uses more than 64 MiB"), std::string::npos)
        << c.what << ": " << big.err;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(big.peak, small.peak + 4 * budget) << c.what << ": " << big.peak / MB << " MB";
#else
    EXPECT_LT(big.peak, 2 * budget) << c.what << ": " << big.peak / MB << " MB";
#endif
    std::cout << "[ MEMORY   ] " << c.what << ": peak " << big.peak / MB << " MB" << std::endl;
  }
}

// The process's peak resident memory so far (the kernel's high-water mark).
std::size_t peak_resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// Escaping asks the render's budget before the text grows: a title of 12 MiB
// of apostrophes escapes to 72 MiB, over the budget, so that track fails with
// a MemoryError (and its connection ends) before the text is built, where it
// peaked at 192 MB; the next connection's track is reported as ever.
TEST(TemplateMemory, TitleOfApostrophesFailsWithinTwiceTheBudget) {
  using namespace testing_support;
  constexpr std::size_t MiB = 1 << 20;
  output::testing::TempDir dir;
#if defined(__SANITIZE_ADDRESS__)
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string kept = given ? given : "";
  ::setenv("ASAN_OPTIONS", (kept + ":quarantine_size_mb=0").c_str(), 1);
#endif
  const std::uint16_t port = free_port();
  ChildProcess child({SPINWATCH_EXE, "-p", std::to_string(port), "-q", "-o", dir / "now.txt"}, ".");
#if defined(__SANITIZE_ADDRESS__)
  ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
#endif
  intake::testing::OggBuilder apostrophes, check;
  apostrophes.long_packet(
      intake::testing::comment_packet({"ARTIST=a", "TITLE=" + std::string(12 * MiB, '\'')}));
  check.long_packet(intake::testing::comment_packet({"ARTIST=check", "TITLE=after"}));
  stream(port, apostrophes.bytes);
  stream(port, check.bytes);
  EXPECT_EQ(output::testing::read_file(dir / "now.txt"), "check - after");
  const std::size_t peak = peak_resident(child.pid());
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_NE(child.err().find("format, line 1: MemoryError: the template uses more than 64 MiB"),
            std::string::npos)
      << child.err();
  const std::size_t budget = lang::Limits{}.max_memory;
  EXPECT_LT(peak, 2 * budget) << peak / MiB << " MiB";
  std::cout << "[ MEMORY   ] peak " << peak / MiB << " MiB" << std::endl;
}

}  // namespace
}  // namespace spinwatch
