#include "platform/console_output.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/interrupt.h"
#include "platform/windows/console_wake.h"
#include "platform/windows/wide.h"

namespace spinwatch::platform {

namespace {

// How many bytes at the end of `text` begin a UTF-8 sequence that the text
// does not finish.
std::size_t unfinished_tail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// Lines end in CR LF, as text on Windows does. A console gets UTF-16 through
// WriteConsoleW, which shows every character whatever its code page (emoji
// included); a file or pipe gets the UTF-8 bytes. A write that the reader
// holds up is cancelled by the interrupt's handler (see windows/console_wake.h).
void InterruptibleOutput::write_out(const char* data, std::size_t size) {
  if (failed_ || size == 0) return;
  std::string text = std::move(partial_);
  partial_.clear();
  text.reserve(text.size() + size + size / 16);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) text += '\r';
    text += data[i];
  }
  const HANDLE output = ::GetStdHandle(fd_ == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(output, &mode) != 0;
  std::wstring wide;
  if (console) {
    const std::size_t tail = unfinished_tail(text);
    partial_ = text.substr(text.size() - tail);
    text.resize(text.size() - tail);
    wide = windows::widen(text);
  }
  // Printing the exit line: no wait can be cancelled any more, so just write.
  const bool exiting = interrupt::pending();
  std::string_view rest = text;
  std::wstring_view wide_rest = wide;
  while ((console ? !wide_rest.empty() : !rest.empty()) && !failed_) {
    if (!exiting && !interrupt::begin_blocking_read()) return on_interrupt_();
    DWORD written = 0;
    // In pieces that never part a surrogate pair (an emoji's two halves).
    std::size_t piece = std::min<std::size_t>(wide_rest.size(), 8192);
    if (piece < wide_rest.size() && wide_rest[piece - 1] >= 0xD800 && wide_rest[piece - 1] < 0xDC00)
      --piece;
    const BOOL ok = console ? ::WriteConsoleW(output, wide_rest.data(), static_cast<DWORD>(piece),
                                              &written, nullptr)
                            : ::WriteFile(output, rest.data(), static_cast<DWORD>(rest.size()),
                                          &written, nullptr);
    const DWORD error = ::GetLastError();
    if (!exiting) interrupt::end_blocking_read();
    if (ok) {
      console ? wide_rest.remove_prefix(written) : rest.remove_prefix(written);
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
