#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace spinwatch::intake {

// A blocking source of bytes read in exact amounts: the shape in which the Ogg
// page reader consumes a connection body.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads exactly `size` bytes into `buffer`, waiting as long as it takes,
  // unless the stream ends first; then reads what was left. Returns the count
  // read: `size`, or fewer only at the end, and 0 on every call once the
  // stream has ended. A read of 0 bytes returns 0 at once. Read errors are
  // thrown.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;

  // The next `size` bytes in place, without copying, when the stream holds
  // them already in one piece; they count as read and stay valid until the
  // next call. Otherwise nothing, and nothing is read: read() then waits for
  // them. A stream that holds nothing in memory always answers nothing.
  virtual std::optional<std::string_view> view(std::size_t /*size*/) { return std::nullopt; }
};

}  // namespace spinwatch::intake
