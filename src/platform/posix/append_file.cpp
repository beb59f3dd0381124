/*
 * Appends text to a file, making the file when it is missing, and writes until the last byte is
 * out or an error throws.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "platform/posix/unique_fd.h"

namespace spinwatch::platform {

void append_to_file(const std::string& path, std::string_view contents) {
  // Comes before the open, which would follow the link and might create its target.
  refuse_planted_link(path);
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file) {
    throw std::system_error(errno, std::generic_category(),
                            fmt::format("cannot open {} to append to it", path));
  }
  while (!contents.empty()) {
    const ssize_t written = ::write(file.get(), contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(),
                              fmt::format("cannot append to {}", path));
    }
    // A short write leaves the rest: 3 of 8 bytes written means 5 to go.
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace spinwatch::platform
