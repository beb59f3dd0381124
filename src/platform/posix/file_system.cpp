#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/atomic_file.h"

namespace spinwatch::platform {

namespace fs = std::filesystem;

void create_parent_directories(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

void touch(const std::string& path) {
  // Not even an empty file where another user's link in a shared directory points.
  refuse_planted_link(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) {
      throw std::system_error(errno, std::generic_category(),
                              fmt::format("cannot set the times of {}", path));
    }
    return;
  }
  // Without O_TRUNC: should the file appear meanwhile, it stays as it is.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), fmt::format("cannot create {}", path));
  }
  ::close(fd);
}

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_empty_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace spinwatch::platform
