/*
 * Writes to a descriptor in pieces, waiting before each for room or an interrupt. While failed_ is
 * set, nothing is written.
 */
#include "platform/console_output.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/interrupt.h"

namespace spinwatch::platform {

void InterruptibleOutput::write_out(const char* data, std::size_t size) {
  // With an interrupt already pending, wait_for() would refuse at once; output then goes only as
  // far as the descriptor takes it without waiting.
  const bool exiting = interrupt::pending();
  while (size > 0 && !failed_) {
    if (exiting) {
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLOUT) == 0) return;
    } else if (!interrupt::wait_for(fd_, POLLOUT)) {
      return on_interrupt_();
    }
    // A larger write could block on a pipe that has only this much room.
    const ssize_t written = ::write(fd_, data, std::min<std::size_t>(size, PIPE_BUF));
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      failed_ = true;
      // A write that returns zero sets no errno.
      const int error = written < 0 ? errno : EIO;
      on_failure_(std::system_error(error, std::generic_category()));
    }
  }
}

void ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace spinwatch::platform
