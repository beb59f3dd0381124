#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace spinwatch::platform {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

// Callers copy errno before they build `what`: building it allocates, and
// that may change errno.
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
    if (error)
      fail(error.value(), fmt::format("cannot read the symbolic link {}", current.string()));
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
    const int error = errno;
    fail(error, fmt::format("cannot create a temporary file in {} to write {}", directory.string(),
                            target.string()));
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
        const int error = errno;
        if (error == EINTR) continue;
        fail(error, fmt::format("cannot write {}", path_.string()));
      }
      contents.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  void set_mode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) {
      const int error = errno;
      fail(error, fmt::format("cannot set the mode of {}", path_.string()));
    }
  }

  void rename_to(const fs::path& target, bool replaces_regular_file) {
    // Close first: a failing close can mean lost data.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      fail(error, fmt::format("cannot write {}", path_.string()));
    }
    if (replaces_regular_file && exchange_with(target)) return;
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      const int error = errno;
      fail(error, fmt::format("cannot replace {}", target.string()));
    }
    renamed_ = true;
  }

 private:
  // Swaps the two names in one step, so the temporary name now holds the old
  // contents and goes with them in the destructor. Why not a plain rename:
  // ext4 writes the new file's blocks to disk at once when a rename replaces
  // a file, and at one rewrite per track that stalls reading the stream.
  // Only ever over a regular file: a swap would happily move a directory.
  // False, with nothing changed, where the old file has gone meanwhile or the
  // file system cannot swap names; a plain rename does the job there.
  bool exchange_with(const fs::path& target) {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      // The file may have become a directory since it was looked at: put
      // that back where it was and fail, as a rename over it would.
      struct stat old {};
      if (::lstat(path_.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        fail(EISDIR, fmt::format("cannot replace {}", target.string()));
      }
      return true;
    }
    const int error = errno;
    // EPERM too: some sandboxes refuse system calls they do not know so; a
    // real lack of permission makes the rename fail with its own error.
    if (error == ENOENT || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
        error == EPERM) {
      return false;
    }
    fail(error, fmt::format("cannot replace {}", target.string()));
  }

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
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists) temporary.set_mode(info.st_mode & 07777);
  temporary.rename_to(target, exists && S_ISREG(info.st_mode));
}

}  // namespace spinwatch::platform
