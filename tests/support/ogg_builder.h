#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace spinwatch::intake::testing {

// Writes Ogg pages by hand. Bodies given as lacing values come from a running
// counter (byte i of all such bodies together is i % 251), so a test can tell
// whether packets are whole, in order and free of header bytes.
struct OggBuilder {
  struct PageFields {
    const char* capture = "OggS";
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0x1234;
    std::uint32_t sequence = 0;
    std::uint32_t crc = 0;
    std::int64_t granule = 0x0102030405060708;
  };

  std::string bytes;
  std::size_t body_bytes = 0;
  // Stream offset just past the last byte of each packet, in stream order:
  // where a reader without read-ahead stands when it delivers that packet.
  std::vector<std::size_t> packet_ends;

  OggBuilder& page(const std::vector<int>& lacing, PageFields fields) {
    put_header(lacing, fields);
    for (int value : lacing) {
      for (int i = 0; i < value; ++i) bytes.push_back(static_cast<char>(body_bytes++ % 251));
      if (value < 255) packet_ends.push_back(bytes.size());
    }
    return *this;
  }

  OggBuilder& page(const std::vector<int>& lacing) { return page(lacing, PageFields{}); }

  // One page holding the given packets whole (each under 65025 bytes).
  OggBuilder& packets(const std::vector<std::string>& contents) {
    return packets(contents, PageFields{});
  }
  OggBuilder& packets(const std::vector<std::string>& contents, PageFields fields) {
    std::vector<int> lacing;
    for (const std::string& packet : contents) {
      lacing.insert(lacing.end(), packet.size() / 255, 255);
      lacing.push_back(static_cast<int>(packet.size() % 255));
    }
    put_header(lacing, fields);
    for (const std::string& packet : contents) {
      bytes += packet;
      packet_ends.push_back(bytes.size());
    }
    return *this;
  }

  // One packet of any size, over as many pages as it takes.
  OggBuilder& long_packet(const std::string& contents) {
    constexpr std::size_t FULL_PAGE = 255 * 255;
    for (std::size_t at = 0;;) {
      const std::size_t take = std::min(contents.size() - at, FULL_PAGE);
      std::vector<int> lacing(take / 255, 255);
      if (take < FULL_PAGE) lacing.push_back(static_cast<int>(take % 255));
      put_header(lacing, PageFields{});
      bytes.append(contents, at, take);
      at += take;
      if (take < FULL_PAGE) break;  // a lacing value under 255 ended the packet
    }
    packet_ends.push_back(bytes.size());
    return *this;
  }

  OggBuilder& raw(const std::string& more) {
    bytes += more;
    return *this;
  }

 private:
  void put_header(const std::vector<int>& lacing, const PageFields& fields) {
    bytes.append(fields.capture, 4);
    bytes.push_back(static_cast<char>(fields.version));
    bytes.push_back(static_cast<char>(fields.flags));
    put(static_cast<std::uint64_t>(fields.granule), 8);
    put(fields.serial, 4);
    put(fields.sequence, 4);
    put(fields.crc, 4);
    bytes.push_back(static_cast<char>(lacing.size()));
    for (int value : lacing) bytes.push_back(static_cast<char>(value));
  }

  void put(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  }
};

// A Vorbis identification header packet for `sample_rate` samples a second
// (stereo; the block sizes and bit rates are of no account here).
inline std::string identification_packet(std::uint32_t sample_rate) {
  std::string packet("\x01vorbis", 7);
  packet.append(4, '\0');  // version 0
  packet.push_back(2);     // channels
  for (int i = 0; i < 4; ++i) packet.push_back(static_cast<char>(sample_rate >> (8 * i)));
  packet.append(12, '\0');   // bit rates
  packet.push_back('\xb8');  // block sizes
  packet.push_back('\x01');  // framing
  return packet;
}

// One link of a chained Vorbis stream: identification header (granule 0),
// comment header and a stand-in setup header (granule 0), then audio pages
// of one short packet each whose granule positions run up to `samples`.
inline OggBuilder& vorbis_link(OggBuilder& builder, std::uint32_t sample_rate, std::int64_t samples,
                               const std::vector<std::string>& comments, std::uint32_t serial,
                               int audio_pages = 3);

// A Vorbis comment header packet (signature, empty vendor, the comments,
// framing bit) holding `comments` as they are.
inline std::string comment_packet(const std::vector<std::string>& comments) {
  std::string packet("\x03vorbis", 7);
  const auto put32 = [&packet](std::size_t value) {
    for (int i = 0; i < 4; ++i) packet.push_back(static_cast<char>(value >> (8 * i)));
  };
  put32(0);
  put32(comments.size());
  for (const std::string& comment : comments) {
    put32(comment.size());
    packet += comment;
  }
  packet.push_back('\x01');
  return packet;
}

inline OggBuilder& vorbis_link(OggBuilder& builder, std::uint32_t sample_rate, std::int64_t samples,
                               const std::vector<std::string>& comments, std::uint32_t serial,
                               int audio_pages) {
  OggBuilder::PageFields header{.flags = 2, .serial = serial, .granule = 0};
  builder.packets({identification_packet(sample_rate)}, header);
  header.flags = 0;
  builder.packets({comment_packet(comments), std::string("\x05vorbis", 7)}, header);
  for (int page = 1; page <= audio_pages; ++page) {
    OggBuilder::PageFields audio{.flags = static_cast<std::uint8_t>(page == audio_pages ? 4 : 0),
                                 .serial = serial,
                                 .granule = samples * page / audio_pages};
    builder.packets({std::string(40, static_cast<char>(page))}, audio);
  }
  return builder;
}

}  // namespace spinwatch::intake::testing
