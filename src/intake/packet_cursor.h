#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace spinwatch::intake {

// A positioned reader over the bytes of one packet. Reads never fail: near
// the end they return what remains, past it nothing.
class PacketCursor {
 public:
  explicit PacketCursor(std::string_view bytes, std::size_t position = 0)
      : bytes_(bytes), position_(position) {}

  // Up to `size` bytes from the position; the position moves past them.
  std::string_view read(std::size_t size) {
    const std::string_view part = bytes_.substr(std::min(position_, bytes_.size()), size);
    position_ += part.size();
    return part;
  }

  // Moves forward by `size` bytes; the position may end up past the end.
  void skip(std::size_t size) {
    position_ = size > SIZE_MAX_ - position_ ? SIZE_MAX_ : position_ + size;
  }

  std::size_t position() const { return position_; }

 private:
  static constexpr std::size_t SIZE_MAX_ = static_cast<std::size_t>(-1);

  std::string_view bytes_;
  std::size_t position_;
};

}  // namespace spinwatch::intake
