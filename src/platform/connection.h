#pragma once

#include <cstddef>

namespace spinwatch::platform {

// A blocking byte channel to one peer. The server wraps each accepted socket
// in one; tests use in-memory ones.
class Connection {
 public:
  virtual ~Connection() = default;

  // Waits until at least one byte is available, then reads at most `size`
  // bytes. Returns 0 once the peer has ended the stream. Throws on an error.
  virtual std::size_t read_some(char* buffer, std::size_t size) = 0;

  // Copies up to `size` bytes that have already arrived into `buffer`
  // without consuming them and without waiting. Returns how many: 0 when
  // nothing is waiting, at the end of the stream, or when the connection
  // cannot look ahead (the default). The bytes stay in the connection, where
  // the next read_some() or discard() finds them again.
  virtual std::size_t peek_available(char* /*buffer*/, std::size_t /*size*/) { return 0; }

  // Waits until a byte has arrived or the stream has ended, consuming
  // nothing, so that the next peek_available() sees what came. False when the
  // connection cannot look ahead (the default): read_some() waits instead.
  virtual bool wait_readable() { return false; }

  // Consumes `size` bytes that the last peek_available() showed, without
  // copying them again. Throws on an error.
  virtual void discard(std::size_t /*size*/) {}

  // Writes all `size` bytes before returning. Throws on an error.
  virtual void write_all(const char* data, std::size_t size) = 0;
};

}  // namespace spinwatch::platform
