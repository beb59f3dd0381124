// The stream-buffer half of InterruptibleOutput, the same on every system. The
// writing itself (write_out) is each system's own: console_output.cpp here and
// in windows/.

#include <algorithm>
#include <utility>

#include "platform/console_output.h"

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

}  // namespace spinwatch::platform
