/*
 * Adds FD_CLOEXEC to a descriptor's flags and keeps those already set.
 */
#include "platform/close_on_exec.h"

#include <fcntl.h>

namespace spinwatch::platform {

void close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace spinwatch::platform
