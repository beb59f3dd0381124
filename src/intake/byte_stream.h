#pragma once

#include <cstddef>

namespace spinwatch::intake {

// A blocking byte stream read in exact amounts: the shape in which the Ogg
// page reader consumes a connection body.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Reads exactly `size` bytes into `buffer`, waiting as long as it takes,
  // unless the stream ends first; then reads what was left. Returns the count
  // read: `size`, or fewer only at the end, and 0 on every call once the
  // stream has ended. A read of 0 bytes returns 0 at once. Read errors are
  // thrown.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

}  // namespace spinwatch::intake
