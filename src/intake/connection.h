#pragma once

#include <cstddef>

namespace spinwatch::intake {

// A blocking byte channel to one peer. The server wraps each accepted socket
// in one; tests use in-memory ones.
class Connection {
 public:
  virtual ~Connection() = default;

  // Waits until at least one byte is available, then reads at most `size`
  // bytes. Returns 0 once the peer has ended the stream. Throws on an error.
  virtual std::size_t read_some(char* buffer, std::size_t size) = 0;

  // Writes all `size` bytes before returning. Throws on an error.
  virtual void write_all(const char* data, std::size_t size) = 0;
};

}  // namespace spinwatch::intake
