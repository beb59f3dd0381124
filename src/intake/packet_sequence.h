#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "intake/byte_source.h"

namespace spinwatch::intake {

// The largest packet the reader assembles. Ogg itself sets no bound, and a
// stream of pages whose lacing values are all 255 would otherwise grow a
// packet for as long as the peer keeps sending.
inline constexpr std::size_t MAX_PACKET_SIZE = 16 * 1024 * 1024;

// The packets carried in the Ogg pages (version 0) of a byte stream, pulled
// one at a time. Only the capture pattern, the version and the segment table
// steer the reader: flags, granule positions, serial numbers, sequence
// numbers and checksums are not consulted, so the pages of every logical
// stream form one sequence in arrival order. The granule position is kept
// for the consumer, which may read the stream's clock from it.
//
// No read-ahead: a packet is delivered as soon as its last byte has been
// read, before the next lacing value or page header is looked at. The bytes
// of a packet that lie on one page are fetched with one read. When the
// stream already holds a page's whole body in memory (ByteSource::view), the
// page's packets are cut from it in place: that takes no byte from the
// stream's source that has not arrived, and makes no call that could wait.
class PacketSequence {
 public:
  explicit PacketSequence(ByteSource& stream) : stream_(stream) {}

  // The next packet, or nothing when the stream has ended at a page boundary
  // (an unfinished packet from earlier pages is then dropped). A stream that
  // ends inside a page body is not a failure: the packet being read keeps the
  // bytes that arrived. Throws StreamError for a stream that is not Ogg
  // ("Not a valid ogg file!"), one that ends inside a page header or segment
  // table, or a packet larger than MAX_PACKET_SIZE; read errors of the stream
  // pass through. After the end or a failure it returns nothing.
  //
  // The packet's bytes stay valid until the next call: they live in a buffer
  // the sequence reuses, or in place in the stream when it holds the whole
  // packet (ByteSource::view). A fresh string per packet would cost more than
  // cutting the packet out of the stream.
  std::optional<std::string_view> next() {
    // Most packets are shorter than 255 bytes and lie whole on a page that the
    // stream holds in place: those are cut here, without a call.
    if (page_ != nullptr && held_ == 0 && lacing_position_ < lacing_count_) {
      const std::size_t size = lacing_[lacing_position_];
      if (size < 255) {
        ++lacing_position_;
        const char* bytes = page_ + page_position_;
        page_position_ += size;
        return std::string_view(bytes, size);
      }
    }
    return next_from_stream();
  }

  // The granule position of the page on which the packet last delivered
  // ended, as the page header gives it (-1: no packet ends on that page).
  std::int64_t granule_position() const { return granule_; }

 private:
  std::optional<std::string_view> next_from_stream();
  bool read_page_header();
  std::size_t read_body(std::size_t pending);

  ByteSource& stream_;
  // The packet being assembled: its first `held_` bytes came from earlier
  // pages. The string's size is the room available, not the packet's length.
  std::string packet_;
  std::size_t held_ = 0;
  // The current page's body, when the stream holds it in place, and how much
  // of it the packets so far have taken.
  const char* page_ = nullptr;
  std::size_t page_position_ = 0;
  std::array<std::uint8_t, 255> lacing_{};
  std::size_t lacing_count_ = 0;
  std::size_t lacing_position_ = 0;
  std::int64_t granule_ = -1;
  bool finished_ = false;
};

// Nothing is read until the first packet is asked for.
inline PacketSequence parse_pages(ByteSource& stream) { return PacketSequence(stream); }

}  // namespace spinwatch::intake
