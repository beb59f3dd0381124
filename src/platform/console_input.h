#pragma once

#include <functional>
#include <streambuf>
#include <string>

namespace spinwatch::platform {

// Standard input as a stream buffer whose reads can be interrupted: every read
// first polls the input together with the interrupt's wake fd, and when the
// interrupt comes first `on_interrupt` runs (it ends the program). Reads one
// byte at a time, so nothing typed ahead is taken from the descriptor before it
// is asked for. On Windows `fd` 0 names the standard input handle; a console
// there is read a line at a time as UTF-16 and given out as UTF-8.
class InterruptibleInput : public std::streambuf {
 public:
  InterruptibleInput(int fd, std::function<void()> on_interrupt);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::function<void()> on_interrupt_;
  char byte_ = 0;
  std::string line_;  // Windows: the console's last line, as UTF-8
};

}  // namespace spinwatch::platform
