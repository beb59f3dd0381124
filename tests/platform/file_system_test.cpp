/*
 * Runs the platform's file helpers against real files: making parent directories, touching a path,
 * and telling regular and empty files from directories, links and missing names. The time checks
 * first set a path back to a fixed moment in 2001 and then expect touch to move it later, so no
 * test has to sleep. Each test has its own TempDir, so none relies on files left by another.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

namespace spinwatch::platform {
namespace {

using output::testing::read_file;
using output::testing::TempDir;
using output::testing::write_file;

// 2001-09-09, well before any test runs.
constexpr time_t kLongAgo = 1'000'000'000;

// A failed ASSERT leaves only this helper: the test is marked failed, but its caller carries on.
void set_times_long_ago(const std::string& path) {
  const timespec times[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Uses EXPECT because ASSERT needs a void function. When stat fails, the zeroed struct comes back,
// and its times of 0 fail the callers' greater-than checks too.
struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(FileSystem, CreatesMissingParentDirectories) {
  TempDir dir;
  create_parent_directories(dir / "a/b/c/out.txt");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b/c"));
  create_parent_directories(dir / "a/b/c/out.txt");  // existing ones are fine
  create_parent_directories("bare-name.txt");        // no directory part: nothing to make
  // Only the directories are made, never the file that the path ends in.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a/b/c/out.txt"));
}

TEST(FileSystem, ParentThatIsAFileFails) {
  TempDir dir;
  write_file(dir / "plain", "x");
  EXPECT_THROW(create_parent_directories(dir / "plain/out.txt"), std::filesystem::filesystem_error);
}

TEST(FileSystem, TouchKeepsContentsAndRenewsTimes) {
  TempDir dir;
  const std::string path = dir / "old.txt";
  write_file(path, "old contents");
  set_times_long_ago(path);
  touch(path);
  EXPECT_EQ(read_file(path), "old contents");
  EXPECT_GT(stat_of(path).st_mtime, kLongAgo);
  EXPECT_GT(stat_of(path).st_atime, kLongAgo);
}

TEST(FileSystem, TouchCreatesAnEmptyFile) {
  TempDir dir;
  touch(dir / "new.txt");
  EXPECT_TRUE(is_regular_file(dir / "new.txt"));
  EXPECT_EQ(read_file(dir / "new.txt"), "");
  // Unlike create_parent_directories, touch makes no directories, so a missing parent is an error.
  EXPECT_THROW(touch(dir / "missing/new.txt"), std::system_error);
}

TEST(FileSystem, TouchOnADirectoryRenewsItsTimesButItIsNoRegularFile) {
  TempDir dir;
  const std::string sub = dir / "sub";
  std::filesystem::create_directory(sub);
  set_times_long_ago(sub);
  touch(sub);
  EXPECT_GT(stat_of(sub).st_mtime, kLongAgo);
  EXPECT_FALSE(is_regular_file(sub));
}

TEST(FileSystem, RegularFileFollowsLinks) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_directory(dir.path() / "sub");
  // A relative link target is resolved from the link's own directory, so "file" means the one in
  // dir whatever the working directory is.
  std::filesystem::create_symlink("file", dir.path() / "to-file");
  std::filesystem::create_symlink("sub", dir.path() / "to-sub");
  EXPECT_TRUE(is_regular_file(dir / "file"));
  EXPECT_TRUE(is_regular_file(dir / "to-file"));
  EXPECT_FALSE(is_regular_file(dir / "to-sub"));
  EXPECT_FALSE(is_regular_file(dir / "nothing"));
  write_file(dir / "empty", "");
  std::filesystem::create_symlink("empty", dir.path() / "to-empty");
  EXPECT_TRUE(is_empty_regular_file(dir / "empty"));
  EXPECT_TRUE(is_empty_regular_file(dir / "to-empty"));
  EXPECT_FALSE(is_empty_regular_file(dir / "file"));
  // A directory behind a link and a missing path both answer false; neither throws.
  EXPECT_FALSE(is_empty_regular_file(dir / "to-sub"));
  EXPECT_FALSE(is_empty_regular_file(dir / "nothing"));
}

}  // namespace
}  // namespace spinwatch::platform
