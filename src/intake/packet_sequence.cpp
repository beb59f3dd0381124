#include "intake/packet_sequence.h"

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
constexpr std::size_t GRANULE_OFFSET = 6;

void check_packet_size(std::size_t held, std::size_t more) {
  if (more > MAX_PACKET_SIZE - held) {
    throw StreamError("Ogg packet larger than 16 MiB");
  }
}

// Grows `bytes` to at least `size` bytes (all of its capacity) without letting its capacity pass
// MAX_PACKET_SIZE (the library's own growth would double past it).
void resize_within_limit(std::string& bytes, std::size_t size) {
  if (size > bytes.capacity()) {
    std::string bigger;
    bigger.reserve(std::min(std::max(size, 2 * bytes.capacity()), MAX_PACKET_SIZE));
    bigger.append(bytes);
    bytes.swap(bigger);
  }
  bytes.resize(std::max(size, bytes.capacity()));
}

}  // namespace

std::optional<std::string_view> PacketSequence::next_from_stream() {
  if (finished_) return std::nullopt;
  try {
    for (;;) {
      if (lacing_position_ == lacing_count_ && !read_page_header()) {
        finished_ = true;
        packet_ = std::string();
        held_ = 0;
        return std::nullopt;
      }
      std::size_t pending = 0;  // body bytes of the packet not read yet
      while (lacing_position_ < lacing_count_) {
        const std::uint8_t value = lacing_[lacing_position_++];
        pending += value;
        if (value < 255) {
          // A packet that lies whole in bytes the stream holds needs no copy.
          if (held_ == 0) {
            if (page_ != nullptr) {
              const std::string_view bytes(page_ + page_position_, pending);
              page_position_ += pending;
              return bytes;
            }
            if (const std::optional<std::string_view> bytes = stream_.view(pending)) return bytes;
          }
          const std::size_t size = read_body(pending);
          held_ = 0;  // the next packet starts afresh
          return std::string_view(packet_.data(), size);
        }
      }
      // The page ends inside a packet: its bytes wait for the next page.
      if (pending > 0) held_ = read_body(pending);
    }
  } catch (...) {
    finished_ = true;  // a failed sequence reads nothing more
    page_ = nullptr;   // nor cuts another packet from the page in hand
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
    throw StreamError(fmt::format("Ogg stream ended inside a page header ({} of {} bytes arrived)",
                                  got, header.size()));
  }
  if (std::memcmp(header.data(), "OggS", 4) != 0 || header[VERSION_OFFSET] != 0) {
    throw StreamError("Not a valid ogg file!");
  }
  const std::size_t segments = static_cast<std::uint8_t>(header[PAGE_SEGMENTS_OFFSET]);
  const std::size_t table = stream_.read(reinterpret_cast<char*>(lacing_.data()), segments);
  if (table < segments) {
    throw StreamError(
        fmt::format("Ogg stream ended inside a segment table ({} of {} lacing values arrived)",
                    table, segments));
  }
  lacing_count_ = segments;
  lacing_position_ = 0;
  std::uint64_t granule = 0;
  for (std::size_t i = 8; i-- > 0;) {
    granule = granule << 8 | static_cast<std::uint8_t>(header[GRANULE_OFFSET + i]);
  }
  granule_ = static_cast<std::int64_t>(granule);
  // The whole body in place when the stream holds it: the packets are then
  // cut from it without a call to the stream each.
  std::size_t body = 0;
  for (std::size_t i = 0; i < segments; ++i) body += lacing_[i];
  page_ = nullptr;
  page_position_ = 0;
  if (body > 0) {
    if (const std::optional<std::string_view> bytes = stream_.view(body)) page_ = bytes->data();
  }
  return true;
}

// Appends `pending` bytes of this page's body, read at once, to the bytes
// held from earlier pages; returns how many the packet now has (fewer than
// asked only when the stream ended).
std::size_t PacketSequence::read_body(std::size_t pending) {
  check_packet_size(held_, pending);
  if (held_ + pending > packet_.size()) resize_within_limit(packet_, held_ + pending);
  if (page_ != nullptr) {
    std::memcpy(packet_.data() + held_, page_ + page_position_, pending);
    page_position_ += pending;
    return held_ + pending;
  }
  return held_ + stream_.read(packet_.data() + held_, pending);
}

}  // namespace spinwatch::intake
