#include "platform/atomic_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/interrupt.h"
#include "platform/posix/temporary_file.h"
#include "platform/posix/unique_fd.h"

namespace spinwatch::platform {
namespace {

// Callers copy errno before they build `what`: building it allocates, and
// that may change errno.
[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

[[noreturn]] void fail_to_write(int error, const std::string& path) {
  fail(error, fmt::format("cannot write {}", path));
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry `name` in `directory` is, itself, the file `file`.
bool is_at(int directory, const std::string& name, const struct stat& file) {
  struct stat entry {};
  return ::fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(entry, file);
}

bool is_vacant(int directory, const std::string& name) {
  struct stat entry {};
  return ::fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// The file that the console lines go to is written in place: replacing it
// would leave the console writing to a file that has lost its name.
bool is_console(const struct stat& file) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat console {};
    if (::fstat(fd, &console) == 0 && same_file(console, file)) return true;
  }
  return false;
}

// The directory that holds a path's last part, open, and that part's name.
struct Place {
  UniqueFd directory;
  std::string name;
};

// Errors are left in errno with an empty directory.
Place open_place(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  if (directory.empty()) directory = "/";
  Place place;
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
#ifdef O_PATH
  // Needs no permission to list the directory, only to pass through it.
  constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  place.directory = UniqueFd(::open(directory.c_str(), kDirectoryFlags));
  return place;
}

// Refuses a link that another user may have planted: one in a directory
// that its group or everyone may write to (sticky or not: without the sticky
// bit anyone who may write there may also replace a link), made by neither
// this process's user nor the directory's owner. The system's own protection,
// where it is on, covers only sticky directories that everyone may write to.
void refuse_link(int directory, const struct stat& link, const std::string& path) {
  struct stat holder {};
  if (::fstat(directory, &holder) != 0) return;
  const bool shared = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (shared && link.st_uid != ::geteuid() && link.st_uid != holder.st_uid) {
    fail(EACCES,
         fmt::format("refusing to write {}: it is a symbolic link that another user made in a "
                     "directory that others can write to; write to the file it names instead, "
                     "or to a file in a directory of your own",
                     path));
  }
}

UniqueFd open_for_writing(const Place& place, bool is_link, const std::string& path) {
  // Non-blocking so that a full pipe waits where an interrupt can end the wait;
  // a pipe without a reader fails at once rather than hanging the stream.
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // What was no link when it was looked at is opened as no link: one planted
  // since is checked as any link is.
  UniqueFd file(
      ::openat(place.directory.get(), place.name.c_str(), kFlags | (is_link ? 0 : O_NOFOLLOW)));
  if (!file && errno == ELOOP && !is_link) {
    struct stat entry {};
    if (::fstatat(place.directory.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      refuse_link(place.directory.get(), entry, path);
      file = UniqueFd(::openat(place.directory.get(), place.name.c_str(), kFlags));
    }
  }
  // A link to nothing: the system makes the file it names.
  if (!file && errno == ENOENT && is_link)
    file = UniqueFd(::openat(place.directory.get(), place.name.c_str(), kFlags | O_CREAT, 0666));
  if (file) return file;
  const int error = errno;
  struct stat entry {};
  if (error == ENXIO && ::fstatat(place.directory.get(), place.name.c_str(), &entry, 0) == 0 &&
      S_ISFIFO(entry.st_mode)) {
    fail(error, fmt::format("cannot write {}: nothing is reading from this named pipe; start the "
                            "program that reads it first",
                            path));
  }
  fail_to_write(error, path);
}

// SIGPIPE blocked for the life of the guard; one that a write raises is taken
// back, so that a pipe whose reader has gone fails the write rather than
// ending the process.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
  }
  ~SigpipeGuard() {
    if (!blocked_) return;
    sigset_t pending;
    sigpending(&pending);
    int taken = 0;
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) sigwait(&pipe_, &taken);
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool was_pending_ = false;
  bool blocked_ = false;
};

void write_in_place(UniqueFd file, std::string_view contents, const std::string& path) {
  {
    SigpipeGuard guard;
    while (!contents.empty()) {
      const ssize_t written = ::write(file.get(), contents.data(), contents.size());
      if (written >= 0) {
        contents.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        if (!interrupt::wait_for(file.get(), POLLOUT)) throw Interrupted();
        continue;
      }
      fail_to_write(error, path);
    }
  }
  if (::close(file.release()) != 0 && errno != EINTR) {
    const int error = errno;
    fail_to_write(error, path);
  }
}

// Puts the temporary file in the place of `file`, the file at `name`.
// False, with nothing changed, where that cannot be done.
bool swap_in(int directory, TemporaryFile& temporary, const std::string& name,
             const struct stat& file) {
#ifdef RENAME_EXCHANGE
  // Why not a plain rename: ext4 writes the new file's blocks to disk at once
  // when a rename replaces a file, and at one rewrite per track that stalls
  // reading the stream. After the swap the temporary name holds the old file,
  // and goes with it.
  if (::renameat2(directory, temporary.name().c_str(), directory, name.c_str(), RENAME_EXCHANGE) ==
      0) {
    if (is_at(directory, temporary.name(), file)) return true;
    // Something else took the name since the file was opened: give it back.
    if (::renameat2(directory, temporary.name().c_str(), directory, name.c_str(),
                    RENAME_EXCHANGE) != 0) {
      const int error = errno;
      temporary.moved();  // the temporary name now holds the other thing: leave it be
      fail(error, fmt::format("cannot put back what took the place of {}", name));
    }
    return false;
  }
  // Otherwise the system or the file system cannot swap names (some sandboxes
  // refuse calls they do not know with EPERM), or the file has gone: a plain
  // rename does the job.
#endif
  if (!is_at(directory, name, file) && !is_vacant(directory, name)) return false;
  if (::renameat(directory, temporary.name().c_str(), directory, name.c_str()) != 0) return false;
  temporary.moved();
  return true;
}

// Replaces the regular file `file`, open for writing and reached through
// `path`, keeping its owner, group and permissions. False, with nothing
// changed, where that cannot be done.
bool replace(const Place& place, bool is_link, const struct stat& file, std::string_view contents,
             const std::string& path) {
  if (file.st_nlink != 1 || is_console(file)) return false;
  // The file's own directory and name. A link was followed by the system when
  // the file was opened; what its path leads to now must be that same file.
  Place own;
  const Place* where = &place;
  if (is_link) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    own = open_place(resolved);
    ::free(resolved);
    if (!own.directory) return false;
    where = &own;
  }
  const int directory = where->directory.get();
  if (!is_at(directory, where->name, file)) return false;

  std::optional<TemporaryFile> temporary;
  try {
    temporary.emplace(directory, 0600);
  } catch (const std::system_error&) {
    return false;  // a directory that takes no new file: write in place
  }
  struct stat made {};
  if (::fstat(temporary->fd(), &made) != 0) return false;
  if ((made.st_uid != file.st_uid || made.st_gid != file.st_gid) &&
      ::fchown(temporary->fd(), file.st_uid, file.st_gid) != 0) {
    return false;
  }
  // After the owner: changing the owner clears the set-user and set-group bits.
  if (::fchmod(temporary->fd(), file.st_mode & 07777) != 0) return false;
  if (const int error = temporary->write_all(contents)) fail_to_write(error, path);
  if (const int error = temporary->close()) fail_to_write(error, path);
  return swap_in(directory, *temporary, where->name, file);
}

// A path where nothing is: the file is made whole under a temporary name and
// then given its own. False where something has appeared there meanwhile.
bool create(const Place& place, std::string_view contents, const std::string& path) {
  std::optional<TemporaryFile> temporary;
  try {
    temporary.emplace(place.directory.get(), 0666);
  } catch (const std::system_error&) {
    // A directory that takes no new file: let the plain open say why.
    UniqueFd file(::openat(place.directory.get(), place.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file) {
      const int error = errno;
      if (error == EEXIST) return false;
      fail_to_write(error, path);
    }
    write_in_place(std::move(file), contents, path);
    return true;
  }
  if (const int error = temporary->write_all(contents)) fail_to_write(error, path);
  if (const int error = temporary->close()) fail_to_write(error, path);
  const char* from = temporary->name().c_str();
  const int directory = place.directory.get();
#ifdef RENAME_NOREPLACE
  if (::renameat2(directory, from, directory, place.name.c_str(), RENAME_NOREPLACE) == 0) {
    temporary->moved();
    return true;
  }
  if (errno == EEXIST) return false;
#endif
  if (::renameat(directory, from, directory, place.name.c_str()) != 0) {
    const int error = errno;
    fail_to_write(error, path);
  }
  temporary->moved();
  return true;
}

}  // namespace

void rewrite_file(const std::string& path, std::string_view contents) {
  const Place place = open_place(path);
  if (!place.directory) {
    const int error = errno;
    fail_to_write(error, path);
  }
  if (place.name.empty()) fail_to_write(EISDIR, path);

  struct stat entry {};
  bool exists =
      ::fstatat(place.directory.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) {
    const int error = errno;
    if (error != ENOENT) fail_to_write(error, path);
    if (create(place, contents, path)) return;
    exists = ::fstatat(place.directory.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  }
  const bool is_link = exists && S_ISLNK(entry.st_mode);
  if (is_link) refuse_link(place.directory.get(), entry, path);

  UniqueFd file = open_for_writing(place, is_link, path);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) {
    const int error = errno;
    fail_to_write(error, path);
  }
  if (S_ISREG(opened.st_mode)) {
    if (replace(place, is_link, opened, contents, path)) return;
    if (::ftruncate(file.get(), 0) != 0) {
      const int error = errno;
      fail_to_write(error, path);
    }
  }
  write_in_place(std::move(file), contents, path);
}

void refuse_planted_link(const std::string& path) {
  const Place place = open_place(path);
  struct stat entry {};
  if (place.directory && !place.name.empty() &&
      ::fstatat(place.directory.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(entry.st_mode)) {
    refuse_link(place.directory.get(), entry, path);
  }
}

}  // namespace spinwatch::platform
