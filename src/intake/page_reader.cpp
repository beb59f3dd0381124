#include "intake/page_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "intake/stream_error.h"

namespace spinwatch::intake {
namespace {

constexpr std::size_t PAGE_HEADER_SIZE = 27;
constexpr std::size_t PAGE_SEGMENTS_OFFSET = 26;
constexpr std::size_t VERSION_OFFSET = 4;

void check_packet_size(std::size_t held, std::size_t more) {
  if (more > MAX_PACKET_SIZE - held) {
    throw StreamError("Ogg packet larger than 16 MiB");
  }
}

// Grows `bytes` to `size` bytes without letting its capacity pass
// MAX_PACKET_SIZE (the library's own growth would double past it).
void resize_within_limit(std::string& bytes, std::size_t size) {
  if (size > bytes.capacity()) {
    std::string bigger;
    bigger.reserve(std::min(std::max(size, 2 * bytes.capacity()), MAX_PACKET_SIZE));
    bigger.append(bytes);
    bytes.swap(bigger);
  }
  bytes.resize(size);
}

}  // namespace

std::optional<std::string> PacketSequence::next() {
  if (finished_) return std::nullopt;
  try {
    for (;;) {
      if (lacing_position_ == lacing_count_ && !read_page_header()) {
        finished_ = true;
        previous_page_ = std::string();
        return std::nullopt;
      }
      std::size_t pending = 0;  // body bytes of the packet not read yet
      while (lacing_position_ < lacing_count_) {
        const std::uint8_t value = lacing_[lacing_position_++];
        pending += value;
        if (value < 255) return take_packet(pending);
      }
      if (pending > 0) carry_over(pending);
    }
  } catch (...) {
    finished_ = true;  // a failed sequence reads nothing more
    throw;
  }
}

// Reads the next page header and its segment table. False when the stream
// ends cleanly before the header.
bool PacketSequence::read_page_header() {
  std::array<char, PAGE_HEADER_SIZE> header;
  const std::size_t got = stream_.read(header.data(), header.size());
  if (got == 0) return false;
  if (got < header.size()) {
    throw StreamError(fmt::format(
        "Ogg stream ended inside a page header ({} of {} bytes arrived)", got, header.size()));
  }
  if (std::memcmp(header.data(), "OggS", 4) != 0 || header[VERSION_OFFSET] != 0) {
    throw StreamError("Not a valid ogg file!");
  }
  const std::size_t segments = static_cast<std::uint8_t>(header[PAGE_SEGMENTS_OFFSET]);
  const std::size_t table =
      stream_.read(reinterpret_cast<char*>(lacing_.data()), segments);
  if (table < segments) {
    throw StreamError(fmt::format(
        "Ogg stream ended inside a segment table ({} of {} lacing values arrived)", table,
        segments));
  }
  lacing_count_ = segments;
  lacing_position_ = 0;
  return true;
}

// The packet that ends here: the bytes carried from earlier pages followed by
// `pending` bytes of this page's body, read at once.
std::string PacketSequence::take_packet(std::size_t pending) {
  check_packet_size(previous_page_.size(), pending);
  std::string packet = std::exchange(previous_page_, std::string());
  const std::size_t held = packet.size();
  resize_within_limit(packet, held + pending);
  packet.resize(held + stream_.read(packet.data() + held, pending));
  return packet;
}

// The page ends inside a packet: keep its bytes for the next page.
void PacketSequence::carry_over(std::size_t pending) {
  check_packet_size(previous_page_.size(), pending);
  const std::size_t held = previous_page_.size();
  resize_within_limit(previous_page_, held + pending);
  previous_page_.resize(held + stream_.read(previous_page_.data() + held, pending));
}

}  // namespace spinwatch::intake
