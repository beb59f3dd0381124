#pragma once

#include <functional>
#include <streambuf>

namespace spinwatch::platform {

// Standard input as a stream buffer whose reads can be interrupted: every read
// first polls the input together with the interrupt's wake fd, and when the
// interrupt comes first `on_interrupt` runs (it ends the program). Reads one
// byte at a time, so nothing typed ahead is taken from the descriptor before it
// is asked for.
class InterruptibleInput : public std::streambuf {
 public:
  InterruptibleInput(int fd, std::function<void()> on_interrupt);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::function<void()> on_interrupt_;
  char byte_ = 0;
};

}  // namespace spinwatch::platform
