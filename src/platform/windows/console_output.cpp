#include "platform/console_output.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/interrupt.h"
#include "platform/windows/console_wake.h"

namespace spinwatch::platform {

// Lines end in CR LF, as text on Windows does. A write that the reader holds
// up is cancelled by the interrupt's handler (see windows/console_wake.h).
void InterruptibleOutput::write_out(const char* data, std::size_t size) {
  if (failed_ || size == 0) return;
  std::string text;
  text.reserve(size + size / 16);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) text += '\r';
    text += data[i];
  }
  const HANDLE output = ::GetStdHandle(fd_ == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  // Printing the exit line: no wait can be cancelled any more, so just write.
  const bool exiting = interrupt::pending();
  std::string_view rest = text;
  while (!rest.empty() && !failed_) {
    if (!exiting && !interrupt::begin_blocking_read()) return on_interrupt_();
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(output, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
    const DWORD error = ::GetLastError();
    if (!exiting) interrupt::end_blocking_read();
    if (ok) {
      rest.remove_prefix(written);
    } else if (error == ERROR_OPERATION_ABORTED && interrupt::pending()) {
      return on_interrupt_();
    } else {
      failed_ = true;
      on_failure_(std::system_error(static_cast<int>(error), std::system_category()));
    }
  }
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error already.
void ignore_broken_pipe() {}

}  // namespace spinwatch::platform
