#include "platform/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/interrupt.h"

namespace spinwatch::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(), "cannot read " + path);
}

}  // namespace

std::string read_file(const std::string& path, std::size_t max_size) {
  // Non-blocking, so that opening a FIFO does not wait for its writer here,
  // where Ctrl-C would not be seen; the waits happen in poll() below.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) fail(errno, path);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) fail(errno, path);
  if (S_ISDIR(info.st_mode)) fail(EISDIR, path);
  // A regular file that is too large is refused unread.
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > max_size)
    fail(EFBIG, path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    // A FIFO polls readable only once a writer has written or gone, so the
    // end read below is a real end, not "no writer yet".
    if (!interrupt::wait_for(file.get(), POLLIN)) throw Interrupted();
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n > 0) {
      if (static_cast<std::size_t>(n) > max_size - bytes.size()) fail(EFBIG, path);
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return bytes;
    } else if (errno != EINTR && errno != EAGAIN) {
      fail(errno, path);
    }
  }
}

std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_size) {
  try {
    return read_file(path, max_size);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace spinwatch::platform
