#pragma once

// For long work that waits for nothing (parsing a big comment header,
// rendering a template): the interrupt is only seen in waits, so such loops
// ask for it now and then and end with Interrupted when it has come.

#include <cstdint>

#include "platform/interrupt.h"

namespace spinwatch::platform::interrupt {

// Throws Interrupted when SIGINT has arrived (one poll() call).
inline void throw_if_pending() {
  if (pending()) throw Interrupted();
}

// Calls throw_if_pending() once every `every` calls, so that a loop of cheap
// steps pays next to nothing for it.
class Every {
 public:
  explicit Every(std::uint32_t every = 4096) : every_(every) {}
  void operator()() {
    if (++count_ == every_) {
      count_ = 0;
      throw_if_pending();
    }
  }

 private:
  std::uint32_t every_;
  std::uint32_t count_ = 0;
};

}  // namespace spinwatch::platform::interrupt
