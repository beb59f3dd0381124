/*
 * Exercises rewrite_file on a real file system: exact bytes, permission bits, symbolic links,
 * failures and what a concurrent reader sees. Most tests work alone in a temporary directory and
 * check both the target's contents and the directory's entries, so a stray temporary file fails
 * them too. The last test forks a reader process that reads the path without pause while the
 * parent rewrites it. Three pipes order the two: one says the reader has started, one tells it to
 * stop, one carries its counts back.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace spinwatch::platform {
namespace {

using output::testing::read_file;
using output::testing::TempDir;
using output::testing::write_file;

// The mask keeps the permission, set-id and sticky bits and drops the file type, so results
// compare directly with octal modes. If stat fails, the expectation reports the path and the
// zeroed struct yields 0.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(RewriteFile, WritesBytesAsTheyAreAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  const std::string text = "caf\xc3\xa9\r\nline\n\n";  // no BOM added, no line ends changed
  rewrite_file(path, text);
  EXPECT_EQ(read_file(path), text);
  // Empty text is valid input: it leaves an empty file, not the old contents or a missing file.
  rewrite_file(path, "");
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
}

TEST(RewriteFile, KeepsThePermissionBitsOfTheOldFile) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  // None of these is 0644, the mode a new file gets under the common umask 022, so a replacement
  // that took the default mode would be noticed.
  for (mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0755}}) {
    write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    rewrite_file(path, "new");
    EXPECT_EQ(mode_of(path), mode);
    EXPECT_EQ(read_file(path), "new");
  }
}

TEST(RewriteFile, NewFileGetsTheUsualModeForTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before anything is checked. With
  // 027, a file asked for as 0666 ends up as 0640.
  const mode_t old_mask = ::umask(027);
  rewrite_file(dir / "new.txt", "x");
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir / "new.txt"), mode_t{0640});
}

TEST(RewriteFile, FollowsSymbolicLinksAndReplacesTheTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  write_file(dir / "real/target.txt", "old");
  // A relative link, and a link to that link.
  std::filesystem::create_symlink("real/target.txt", dir.path() / "link");
  std::filesystem::create_symlink(dir / "link", dir.path() / "link-to-link");

  // The write has to pass two links, the second of them relative. A relative target counts from
  // the directory that holds the link, not from the working directory.
  rewrite_file(dir / "link-to-link", "new");

  EXPECT_EQ(read_file(dir / "real/target.txt"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link-to-link"));
  // The link still holds its relative text, so it was neither replaced by a file nor rewritten
  // with a resolved path.
  EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "link"), "real/target.txt");

  // A dangling link gets its target created.
  std::filesystem::create_symlink("real/later.txt", dir.path() / "dangling");
  rewrite_file(dir / "dangling", "made");
  EXPECT_EQ(read_file(dir / "real/later.txt"), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling"));
}

TEST(RewriteFile, FailureThrowsAndLeavesNothingBehind) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "a-directory");
  write_file(dir / "a-directory/inside", "kept");
  std::filesystem::create_symlink("loop2", dir.path() / "loop1");
  std::filesystem::create_symlink("loop1", dir.path() / "loop2");

  // Three ways to fail: the target is a directory with something in it, the parent directory does
  // not exist, and two links point at each other, so resolving them never ends.
  for (const char* name : {"a-directory", "missing/out.txt", "loop1"}) {
    EXPECT_THROW(rewrite_file(dir / name, "text"), std::system_error) << name;
  }
  EXPECT_EQ(read_file(dir / "a-directory/inside"), "kept");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a-directory", "loop1", "loop2"}));
}

TEST(RewriteFile, ErrorNamesTheFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "taken");
  try {
    rewrite_file(dir / "taken", "text");
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find(dir / "taken"), std::string::npos) << error.what();
  }
}

TEST(RewriteFile, RefusesALinkThatAnotherUserPlantedInASharedDirectory) {
  // Only root can give the link and the directory to other owners with chown. The writing user is
  // therefore always 0 in the cases below.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link that belongs to another user";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    mode_t directory_mode;
    uid_t link_owner;
    uid_t directory_owner;
    bool refused;
  };
  // A link is refused when the group or others can write to the directory and the link belongs to
  // neither the writing user nor the directory's owner. With owner 0 and a link of kNobody, 0775
  // refuses but 0755 does not, as nobody else could have put a link there. The sticky bit changes
  // nothing.
  for (const Case& c : {
           Case{"another user's link, sticky for everyone", 01777, kNobody, 0, true},
           Case{"another user's link, open to everyone", 0777, kNobody, 0, true},
           Case{"another user's link, open to the group", 0775, kNobody, 0, true},
           Case{"another user's link, open to the group, sticky", 01770, kNobody, 0, true},
           Case{"this user's own link", 01777, 0, kNobody, false},
           Case{"this user's own link, open to everyone", 0777, 0, kNobody, false},
           Case{"the directory owner's link", 01777, kNobody, kNobody, false},
           Case{"another user's link where only its owner writes", 0755, kNobody, 0, false},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "target.txt", "kept");
    const std::string shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), c.directory_mode), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.directory_owner, c.directory_owner), 0);
    const std::string link = shared + "/now.txt";
    std::filesystem::create_symlink(dir / "target.txt", link);
    // lchown changes the link itself; chown would follow it and change the owner of target.txt.
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);

    if (c.refused) {
      try {
        rewrite_file(link, "new");
        ADD_FAILURE() << "followed the link";
      } catch (const std::system_error& error) {
        // The whole text is compared, since it tells the user what to do instead. The ending after
        // the last colon is what std::system_error adds for its error code.
        EXPECT_EQ(std::string(error.what()),
                  "refusing to write " + link +
                      ": it is a symbolic link that another user made in a directory that "
                      "others can write to; write to the file it names instead, or to a file "
                      "in a directory of your own: Permission denied");
      }
      // The check called by itself must give the same verdict as the full write.
      EXPECT_THROW(refuse_planted_link(link), std::system_error);
    } else {
      EXPECT_NO_THROW(refuse_planted_link(link));
      rewrite_file(link, "new");
    }
    EXPECT_EQ(read_file(dir / "target.txt"), c.refused ? "kept" : "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// Each version differs in length and letter and ends in its number, so that a
// reader can tell a whole version from an empty, cut or mixed file.
std::string version_text(int n) {
  // Version 0 is "a#0" and version 1 is 7920 times 'b' and "#1". For version 4, 31676 % 30000 is
  // 1676, which gives 1677 times 'e' and "#4".
  return std::string(1 + (n * 7919) % 30000, static_cast<char>('a' + n % 26)) + "#" +
         std::to_string(n);
}

// Rebuilds the version from the number after the last '#' and compares everything. If version 123
// lost its last digit it would claim to be 12, but it has 14038 letters 't' where version 12 has
// 5029 letters 'm'.
bool is_whole_version(const std::string& text) {
  const std::size_t hash = text.rfind('#');
  if (hash == std::string::npos || hash + 1 == text.size()) return false;
  const std::string digits = text.substr(hash + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return text == version_text(std::stoi(digits));
}

std::string read_with_syscalls(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // This text has no '#', so a moment in which the path does not exist counts as a bad read.
  if (fd < 0) return "<cannot open>";
  char buffer[65536];
  // The longest version is just over 30000 bytes, so one read normally takes it whole and the next
  // returns 0. The descriptor stays with the file it opened, even if the path is replaced
  // meanwhile.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// The reader: reads the file over and over until the writer closes `stop_fd`,
// then once more, and reports "<reads> <bad reads>" on `report_fd`.
[[noreturn]] void run_reader(const std::string& path, int ready_fd, int stop_fd, int report_fd) {
  constexpr long kMaxReads = 2'000'000;  // ends the reader even if the writer never stops
  long reads = 0;
  long bad = 0;
  (void)!::write(ready_fd, "r", 1);
  for (bool stopping = false; !stopping && reads < kMaxReads;) {
    pollfd stop{stop_fd, POLLIN, 0};
    // No byte is ever sent: closing the last write end makes poll report a hang-up. As this is
    // asked before the read, one full read still follows the stop.
    stopping = ::poll(&stop, 1, 0) != 0;
    if (!is_whole_version(read_with_syscalls(path))) ++bad;
    ++reads;
  }
  // The child then leaves through _exit, so it neither returns into the test body nor runs exit
  // handlers or flushes buffers copied from the parent.
  const std::string report = std::to_string(reads) + " " + std::to_string(bad);
  (void)!::write(report_fd, report.data(), report.size());
  ::_exit(0);
}

TEST(RewriteFile, ReaderNeverSeesAnEmptyOrPartialFile) {
  TempDir dir;
  const std::string path = dir / "now-playing.txt";
  // The file must be whole before the fork, as the reader may look at it before the first rewrite.
  rewrite_file(path, version_text(0));

  int ready[2], stop[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Each side closes the pipe ends it does not use. If the child kept its copy of stop[1], the
  // parent's close would not reach it as a hang-up.
  if (child == 0) {
    ::close(ready[0]);
    ::close(stop[1]);
    ::close(report[0]);
    run_reader(path, ready[1], stop[0], report[1]);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  ::close(report[1]);

  char byte = 0;
  // Waits until the reader runs, so that the rewrites overlap with its reads. If the child dies
  // first, read returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  constexpr int kRewrites = 1000;
  for (int n = 1; n <= kRewrites; ++n) rewrite_file(path, version_text(n));
  ::close(stop[1]);

  std::string result;
  char buffer[64];
  // Ends when the child exits, which closes the last write end of the report pipe.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(report[0]);

  long reads = 0;
  long bad = 0;
  ASSERT_EQ(std::sscanf(result.c_str(), "%ld %ld", &reads, &bad), 2) << result;
  // Without any reads, a count of 0 bad ones would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(read_file(path), version_text(kRewrites));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"now-playing.txt"});
}

}  // namespace
}  // namespace spinwatch::platform
