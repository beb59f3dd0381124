#include "output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace spinwatch::output {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The path of the file that `path` names once every symbolic link on the way
// is followed. The file itself need not exist.
fs::path resolve_links(const std::string& path) {
  fs::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code error;
    fs::path target = fs::read_symlink(current, error);
    if (error) fail(error.value(), fmt::format("cannot read the symbolic link {}", current.string()));
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  fail(ELOOP, fmt::format("cannot write to {}: too many symbolic links", path));
}

// The temporary file: closed, and removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Hidden, and named after the file and this process so that it is clear
    // whose it is if a crash leaves it behind.
    const std::string stem = fmt::format(".{}.{}.", target.filename().string(), ::getpid());
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      path_ = directory / fmt::format("{}{}.tmp", stem, counter_++);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) break;
    }
    fail(errno, fmt::format("cannot create a temporary file in {} to write {}",
                            directory.string(), target.string()));
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  void write_all(std::string_view contents) {
    while (!contents.empty()) {
      const ssize_t written = ::write(fd_, contents.data(), contents.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        fail(errno, fmt::format("cannot write {}", path_.string()));
      }
      contents.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  void set_mode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) fail(errno, fmt::format("cannot set the mode of {}", path_.string()));
  }

  void rename_to(const fs::path& target) {
    // Close first: a failing close can mean lost data.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno, fmt::format("cannot write {}", path_.string()));
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      fail(errno, fmt::format("cannot replace {}", target.string()));
    }
    renamed_ = true;
  }

 private:
  static inline unsigned counter_ = 0;
  fs::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

void replace_file(const std::string& path, std::string_view contents) {
  const fs::path target = resolve_links(path);
  TemporaryFile temporary(target);
  temporary.write_all(contents);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) temporary.set_mode(info.st_mode & 07777);
  temporary.rename_to(target);
}

}  // namespace spinwatch::output
