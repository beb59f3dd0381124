#include "platform/console_input.h"

#include <windows.h>

#include <utility>

#include "platform/interrupt.h"
#include "platform/windows/console_wake.h"
#include "platform/windows/wide.h"

namespace spinwatch::platform {
namespace {

HANDLE standard_handle(int fd) {
  return ::GetStdHandle(fd == 0   ? STD_INPUT_HANDLE
                        : fd == 1 ? STD_OUTPUT_HANDLE
                                  : STD_ERROR_HANDLE);
}

// Ctrl-C ends a console read at once, while the handler that tells of it runs
// on another thread a moment later: wait that moment before calling the read
// an end of input.
bool interrupt_follows() {
  for (int waited = 0; waited < 200; waited += 10) {
    if (interrupt::pending()) return true;
    ::Sleep(10);
  }
  return false;
}

}  // namespace

InterruptibleInput::InterruptibleInput(int fd, std::function<void()> on_interrupt)
    : fd_(fd), on_interrupt_(std::move(on_interrupt)) {}

// A console gives whole lines of UTF-16, read with ReadConsoleW and handed on
// as UTF-8 (the console's code page would lose characters); anything else (a
// pipe, a file) is read a byte at a time, as on POSIX systems.
InterruptibleInput::int_type InterruptibleInput::underflow() {
  const HANDLE input = standard_handle(fd_);
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(input, &mode) != 0;
  if (!interrupt::begin_blocking_read()) {
    on_interrupt_();
    return traits_type::eof();
  }
  DWORD count = 0;
  BOOL ok;
  std::string bytes;
  if (console) {
    wchar_t wide[512];
    ok = ::ReadConsoleW(input, wide, 512, &count, nullptr);
    if (ok) bytes = windows::narrow(std::wstring_view(wide, count));
  } else {
    char byte = 0;
    ok = ::ReadFile(input, &byte, 1, &count, nullptr);
    if (ok && count == 1) bytes.assign(1, byte);
  }
  interrupt::end_blocking_read();
  if (bytes.empty()) {
    if ((!ok || console) && interrupt_follows()) on_interrupt_();
    return traits_type::eof();
  }
  // Lines are kept with their LF alone, as on other systems.
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0)
    bytes.erase(bytes.size() - 2, 1);
  line_ = std::move(bytes);
  setg(line_.data(), line_.data(), line_.data() + line_.size());
  return traits_type::to_int_type(line_[0]);
}

}  // namespace spinwatch::platform
