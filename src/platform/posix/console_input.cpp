/*
 * Feeds a stream one byte at a time from a descriptor, waiting where an interrupt can end the
 * wait.
 */
#include "platform/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/interrupt.h"

namespace spinwatch::platform {

InterruptibleInput::InterruptibleInput(int fd, std::function<void()> on_interrupt)
    : fd_(fd), on_interrupt_(std::move(on_interrupt)) {}

InterruptibleInput::int_type InterruptibleInput::underflow() {
  for (;;) {
    if (!platform::interrupt::wait_for(fd_, POLLIN)) {
      on_interrupt_();
      return traits_type::eof();
    }
    const ssize_t n = ::read(fd_, &byte_, 1);
    if (n == 1) {
      // The get area is this one byte, so nothing is read ahead of what the caller consumes.
      setg(&byte_, &byte_, &byte_ + 1);
      return traits_type::to_int_type(byte_);
    }
    if (n == 0) return traits_type::eof();
    // After a signal, or with nothing to read yet, it waits again.
    if (errno != EINTR && errno != EAGAIN) return traits_type::eof();
  }
}

}  // namespace spinwatch::platform
