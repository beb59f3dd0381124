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
  if (size == 0) return;
  // One look at both descriptors answers the usual case (no interrupt, the
  // console ready) with one call; the waits below are for the others.
  pollfd first[2] = {{interrupt::wake_fd(), POLLIN, 0}, {fd_, POLLOUT, 0}};
  int ready;
  do ready = ::poll(first, 2, 0);
  while (ready < 0 && errno == EINTR);
  const bool exiting = ready > 0 && (first[0].revents & POLLIN) != 0;
  bool looked = ready >= 0;  // first[1] holds the console's state for the first write
  while (size > 0 && !failed_) {
    if (exiting) {
      pollfd console{fd_, POLLOUT, 0};
      if (looked) {
        console = first[1];
      } else if (::poll(&console, 1, 0) <= 0) {
        return;
      }
      if ((console.revents & POLLOUT) == 0) return;
    } else if (!(looked && first[1].revents != 0) && !interrupt::wait_for(fd_, POLLOUT)) {
      return on_interrupt_();
    }
    looked = false;
    const ssize_t written = ::write(fd_, data, std::min<std::size_t>(size, PIPE_BUF));
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      failed_ = true;
      const int error = written < 0 ? errno : EIO;
      on_failure_(std::system_error(error, std::generic_category()));
    }
  }
}

void ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace spinwatch::platform
