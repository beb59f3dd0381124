/*
 * Sets options on raw descriptors; only the socket option reports failure, through `error`, which
 * success leaves untouched.
 */
#include "platform/close_on_exec.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

namespace spinwatch::platform {

void close_on_exec(PollHandle fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // Or-ing keeps the descriptor's other flags.
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void allow_quick_rebind(PollHandle socket, std::error_code& error) {
  const int on = 1;
  if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    error = std::error_code(errno, std::system_category());
}

}  // namespace spinwatch::platform
