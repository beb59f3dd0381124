#include "platform/console_output.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/interrupt.h"

namespace spinwatch::platform {

InterruptibleOutput::InterruptibleOutput(int fd, std::function<void()> on_interrupt,
                                         std::function<void(const std::system_error&)> on_failure)
    : fd_(fd), on_interrupt_(std::move(on_interrupt)), on_failure_(std::move(on_failure)) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

InterruptibleOutput::int_type InterruptibleOutput::overflow(int_type c) {
  sync();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int InterruptibleOutput::sync() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  // Emptied first: the callbacks below write through this buffer again.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  std::array<char, 4096> text;
  std::copy_n(buffer_.data(), size, text.data());
  write_out(text.data(), size);
  return 0;
}

void InterruptibleOutput::write_out(const char* data, std::size_t size) {
  const bool exiting = interrupt::pending();
  while (size > 0 && !failed_) {
    if (exiting) {
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLOUT) == 0) return;
    } else if (!interrupt::wait_for(fd_, POLLOUT)) {
      return on_interrupt_();
    }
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
