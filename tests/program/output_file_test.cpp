// The running program and what it does to the output file it is given: a
// regular file that is only this program's is replaced whole (a reader never
// sees it half written); anything else is written in place and stays what it
// was. Each case streams the three-track fixture once with --append.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using namespace testing_support;
using output::testing::TempDir;

constexpr unsigned kNobody = 65534;

// The file's text after the fixture's three tracks, with --append.
const std::string kAllTracks = THREE_TRACK_LINES.substr(0, THREE_TRACK_LINES.size() - 1);

struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
  return info;
}

struct ProgramRun {
  int status;
  std::string out, err;
};

// Starts the program with `-o path` and `options`, streams the fixture once,
// then ends the program with Ctrl-C.
ProgramRun run_with_output(const std::string& path,
                           const std::vector<std::string>& options = {"-a"},
                           std::optional<unsigned> user = std::nullopt,
                           const std::string& program = SPINWATCH_EXE) {
  const std::uint16_t port = free_port();
  std::vector<std::string> argv = {program, "-p", std::to_string(port), "-o", path};
  argv.insert(argv.end(), options.begin(), options.end());
  // Another user starts in the program's folder: the test's own may be out of its reach.
  const std::string directory = user ? std::filesystem::path(program).parent_path().string() : ".";
  ChildProcess child(argv, directory, user);
  stream(port, three_tracks());  // returns once every track has been written
  child.interrupt();
  const int status = child.wait_exit();
  return {status, child.out(), child.err()};
}

struct Case {
  std::string name;
  // Makes the output path in `dir` and returns it; empty when the case cannot
  // be made here, with the reason in `skip`.
  std::function<std::string(const TempDir& dir, std::string& skip)> make;
  bool replaced;  // a new file under the old name, or the old file written in place
};

TEST(ProgramOutputFile, ReplacesOnlyWhatItCanKeepAsItWas) {
  const bool root = ::geteuid() == 0;
  const std::vector<Case> cases = {
      {"regular file with its own permissions",
       [](const TempDir& dir, std::string&) {
         std::ofstream(dir / "now.txt") << "old";
         ::chmod((dir / "now.txt").c_str(), 0640);
         return dir / "now.txt";
       },
       true},
      {"250-character name",
       [](const TempDir& dir, std::string&) {
         const std::string path = dir / std::string(250, 'n');
         std::ofstream(path) << "old";
         return path;
       },
       true},
      {"file of another user, replaced by root with owner and group kept",
       [root](const TempDir& dir, std::string& skip) {
         if (!root) {
           skip = "needs root to give a file away";
           return std::string();
         }
         std::ofstream(dir / "theirs.txt") << "old";
         EXPECT_EQ(::chown((dir / "theirs.txt").c_str(), kNobody, kNobody), 0);
         ::chmod((dir / "theirs.txt").c_str(), 0604);
         return dir / "theirs.txt";
       },
       true},
      {"file with a second name, which sees the new text",
       [](const TempDir& dir, std::string&) {
         std::ofstream(dir / "now.txt") << "old";
         std::filesystem::create_hard_link(dir / "now.txt", dir / "other-name.txt");
         return dir / "now.txt";
       },
       false},
      {"character device made with mknod",
       [](const TempDir& dir, std::string& skip) {
         // The numbers of the system's null device: what is written goes nowhere.
         if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
           skip = std::string("cannot make a device here (needs root): ") + std::strerror(errno);
         return skip.empty() ? dir / "null" : std::string();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string skip;
    const std::string path = c.make(dir, skip);
    if (path.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << skip << std::endl;
      continue;
    }
    const std::vector<std::string> entries = dir.entries();
    const struct stat before = stat_of(path);
    // Held open, the old file keeps its inode number for the whole run: a file
    // replaced several times cannot come back under that number by chance.
    const int old_file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(old_file, 0) << path << ": " << std::strerror(errno);

    const ProgramRun run = run_with_output(path);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const struct stat after = stat_of(path);
    struct stat held {};
    EXPECT_EQ(::fstat(old_file, &held), 0);
    ::close(old_file);
    EXPECT_EQ(held.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(slurp(path), kAllTracks);
    }
    if (after.st_nlink == 2) {
      EXPECT_EQ(slurp(dir / "other-name.txt"), kAllTracks);
    }
    EXPECT_EQ(dir.entries(), entries);  // no temporary file left behind
  }
}

TEST(ProgramOutputFile, WritesInPlaceInADirectoryThatTakesNoNewFile) {
  TempDir dir;
  const std::string folder = dir / "read-only";
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/now.txt";
  std::ofstream(path) << "old";
  // Root may create files anywhere: the program runs as an ordinary user then,
  // from a copy that user can reach wherever the build lies (a clone in root's
  // 0700 home folder is out of its reach).
  std::optional<unsigned> user;
  std::string program = SPINWATCH_EXE;
  if (::geteuid() == 0) {
    user = kNobody;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    program = dir / "spinwatch";
    std::filesystem::copy_file(SPINWATCH_EXE, program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    for (std::filesystem::path up = dir.path().parent_path(); up != up.parent_path();
         up = up.parent_path()) {
      if ((stat_of(up.string()).st_mode & S_IXOTH) == 0)
        GTEST_SKIP() << "another user cannot reach the temporary directory through " << up
                     << " (set TMPDIR to a folder that everyone can enter)";
    }
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const ino_t inode = stat_of(path).st_ino;
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // its number cannot be reused
  ASSERT_GE(held, 0);

  const ProgramRun run = run_with_output(path, {"-a"}, user, program);

  ::chmod(folder.c_str(), 0755);  // so that the directory can be removed
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(slurp(path), kAllTracks);
  EXPECT_EQ(stat_of(path).st_ino, inode);
  ::close(held);
}

TEST(ProgramOutputFile, NamedPipeWithAReaderGetsEachTrackAndStaysAPipe) {
  TempDir dir;
  const std::string pipe = dir / "now.fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  const ProgramRun run = run_with_output(pipe, {});

  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  // Without --append each write is the newest track alone, with no line end.
  EXPECT_EQ(received,
            "Artist One - Title & One\xc3\x84rtist Zwei - T\xc3\xaftle <2>Artist 3 - Title 3");
  EXPECT_TRUE(S_ISFIFO(stat_of(pipe).st_mode));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Anything but a regular file gets the start-up warning, and is written all the same.
  EXPECT_EQ(run.out.substr(0, run.out.find("Listening")),
            pipe + " is a directory!\nError encountered while trying to write to " + pipe + ".\n");
}

TEST(ProgramOutputFile, StandardOutputOnAPipeGetsTheFileTextAfterEachConsoleLine) {
  const ProgramRun run = run_with_output("/dev/stdout", {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string after_start = run.out.substr(run.out.find("Outputting to /dev/stdout\n") + 26);
  EXPECT_EQ(after_start,
            "Artist One - Title & One\nArtist One - Title & One"
            "\xc3\x84rtist Zwei - T\xc3\xaftle <2>\n\xc3\x84rtist Zwei - T\xc3\xaftle <2>"
            "Artist 3 - Title 3\nArtist 3 - Title 3"
            "\n Exiting\n");
}

// Names created in a directory, as inotify reports them.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& directory)
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, directory.c_str(), IN_CREATE) < 0)
      throw std::runtime_error("inotify is not available");
  }
  ~CreationWatch() { ::close(fd_); }

  // The names created since the last call, waiting up to `timeout_ms` for the first.
  std::vector<std::string> next(int timeout_ms) {
    pollfd ready{fd_, POLLIN, 0};
    std::vector<std::string> names;
    if (::poll(&ready, 1, timeout_ms) <= 0) return names;
    alignas(inotify_event) char buffer[4096];
    const ssize_t size = ::read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) names.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return names;
  }

 private:
  int fd_;
};

TEST(ProgramOutputFile, TemporaryNamesCannotBeTakenFirst) {
  TempDir dir;
  const std::string path = dir / "now.txt";
  std::ofstream(path) << "old";
  const std::uint16_t port = free_port();
  ChildProcess child({SPINWATCH_EXE, "-q", "-a", "-p", std::to_string(port), "-o", path});
  // Another user of a shared directory takes every name that could be derived
  // from the file's name and the process id.
  for (int n = 0; n < 100; ++n) {
    std::filesystem::create_directory(dir / fmt::format(".now.txt.{}.{}.tmp", child.pid(), n));
  }
  const std::vector<std::string> squatted = dir.entries();
  CreationWatch watch(dir.path());

  stream(port, three_tracks());
  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0);

  EXPECT_EQ(child.err(), "");
  EXPECT_EQ(slurp(path), kAllTracks);
  EXPECT_EQ(dir.entries(), squatted);
  // One temporary file per track, each under a new short name that owes
  // nothing to the file's name.
  const std::vector<std::string> made = watch.next(0);
  const std::set<std::string> distinct(made.begin(), made.end());
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(distinct.size(), made.size());
  for (const std::string& name : made) {
    EXPECT_LT(name.size(), 32u) << name;
    EXPECT_EQ(name.find("now"), std::string::npos) << name;
  }
}

TEST(ProgramOutputFile, SigtermDuringAWriteEndsTheProgramWithTheFileWholeAndNothingLeft) {
  TempDir dir;
  const std::string path = dir / "now.txt";
  std::ofstream(path) << "old";
  // Eight megabytes per write: long enough to catch the program inside one.
  constexpr std::size_t kSize = 8'000'000;
  TempDir elsewhere;
  std::ofstream(elsewhere / "big.tpl") << "{{ 'x' * " << kSize << " }}";
  CreationWatch watch(dir.path());
  const std::uint16_t port = free_port();
  ChildProcess child(
      {SPINWATCH_EXE, "-q", "-p", std::to_string(port), "-o", path, "-t", elsewhere / "big.tpl"});
  std::atomic<bool> stop = false;
  std::thread source([&] {
    for (int round = 0; round < 3 && !stop; ++round) stream(port, three_tracks());
  });

  // Stop the program as soon as it has made a temporary file; if it has
  // already put it in place, let it go on to the next track.
  bool caught = false;
  for (int waits = 0; !caught && waits < 100; ++waits) {
    for (const std::string& name : watch.next(100)) {
      if (caught || name == "now.txt") continue;
      ::kill(child.pid(), SIGSTOP);
      siginfo_t info{};
      ASSERT_EQ(::waitid(P_PID, child.pid(), &info, WSTOPPED | WNOWAIT), 0);
      caught = ::access((dir / name).c_str(), F_OK) == 0;
      if (caught) child.terminate();
      ::kill(child.pid(), SIGCONT);
    }
  }
  stop = true;
  ASSERT_TRUE(caught) << "never caught the program while it wrote the file";
  EXPECT_EQ(child.wait_exit(), 0);
  source.join();

  EXPECT_EQ(child.out(), "\n Exiting\n");
  EXPECT_EQ(child.err(), "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"now.txt"});
  EXPECT_EQ(slurp(path), std::string(kSize, 'x'));  // the write that was under way was finished
}

// A link that another user planted where others may write, sticky or not, is
// never followed: the file it names keeps its text, and each track says so.
TEST(ProgramOutputFile, NeverWritesThroughALinkThatAnotherUserPlanted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link that belongs to another user";
  for (const mode_t mode : {01777, 0777, 0775}) {
    SCOPED_TRACE(fmt::format("directory mode {:o}", mode));
    TempDir dir;
    const std::string target = dir / "precious.txt";
    std::ofstream(target) << "kept";
    const std::string shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    const std::string link = shared + "/now.txt";
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);

    const ProgramRun run = run_with_output(link);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(target), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(run.out.find("Error encountered while trying to write to " + link + "."),
              std::string::npos)
        << run.out;
  }
}

}  // namespace
}  // namespace spinwatch
