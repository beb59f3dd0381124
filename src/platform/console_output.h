#pragma once

#include <array>
#include <functional>
#include <streambuf>
#include <string>
#include <system_error>

namespace spinwatch::platform {

// Standard output (or error) as a stream buffer whose writes cannot hold up
// Ctrl-C. A host program that stops reading our output fills the pipe, and a
// plain write would then block for good, the interrupt's handler restarting it.
// Here every write first polls the descriptor together with the interrupt's
// wake fd and writes at most PIPE_BUF bytes at a time, which a pipe that polls
// writable takes without blocking.
//
// - When the interrupt comes first, the buffered text is dropped and
//   `on_interrupt` runs (it ends the program).
// - When an interrupt is already pending as a write starts (the program is
//   printing its exit line), only what the descriptor takes at once is
//   written, and the rest is dropped rather than waited for.
// - When a write fails (a closed pipe: the program ignores SIGPIPE), the text
//   is dropped and `on_failure` runs with the error; later writes are dropped.
//
// Text is kept until a flush (std::endl, std::flush) or until the buffer fills.
class InterruptibleOutput : public std::streambuf {
 public:
  InterruptibleOutput(int fd, std::function<void()> on_interrupt,
                      std::function<void(const std::system_error&)> on_failure);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void write_out(const char* data, std::size_t size);

  int fd_;
  std::function<void()> on_interrupt_;
  std::function<void(const std::system_error&)> on_failure_;
  bool failed_ = false;
  std::array<char, 4096> buffer_;
  // A character cut by a full buffer, kept for the next write where the
  // system's console takes characters rather than bytes (Windows).
  std::string partial_;
};

// Makes writes to a closed pipe or socket fail with EPIPE instead of ending
// the process silently.
void ignore_broken_pipe();

}  // namespace spinwatch::platform
