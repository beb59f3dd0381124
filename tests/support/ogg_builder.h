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

// The Vorbis comment layout that all three codecs share: vendor, count and
// the comments as they are, without a framing bit.
inline std::string comment_body(const std::vector<std::string>& comments,
                                const std::string& vendor = "") {
  std::string body;
  const auto put32 = [&body](std::size_t value) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(value >> (8 * i)));
  };
  put32(vendor.size());
  body += vendor;
  put32(comments.size());
  for (const std::string& comment : comments) {
    put32(comment.size());
    body += comment;
  }
  return body;
}

// A Vorbis comment header packet (signature, empty vendor, the comments,
// framing bit) holding `comments` as they are.
inline std::string comment_packet(const std::vector<std::string>& comments) {
  return std::string("\x03vorbis", 7) + comment_body(comments) + '\x01';
}

// An Opus identification header: version 1, stereo, `pre_skip`, input rate
// 44100 Hz (which the granule positions do not follow).
inline std::string opus_head_packet(std::uint16_t pre_skip) {
  std::string packet = "OpusHead\x01\x02";
  packet.push_back(static_cast<char>(pre_skip & 0xFF));
  packet.push_back(static_cast<char>(pre_skip >> 8));
  packet.append("\x44\xac\x00\x00", 4);  // 44100
  packet.append(3, '\0');                // output gain, mapping family 0
  return packet;
}

inline std::string opus_tags_packet(const std::vector<std::string>& comments) {
  return "OpusTags" + comment_body(comments, "libopus");
}

// The FLAC mapping's first packet: version 1.0, `header_packets` to follow,
// "fLaC" and a STREAMINFO block for stereo at `sample_rate`.
inline std::string flac_head_packet(std::uint32_t sample_rate, std::uint16_t header_packets) {
  std::string packet(
      "\x7f"
      "FLAC\x01\x00",
      7);
  packet.push_back(static_cast<char>(header_packets >> 8));
  packet.push_back(static_cast<char>(header_packets & 0xFF));
  packet += "fLaC";
  packet.append("\x00\x00\x00\x22", 4);  // STREAMINFO, 34 bytes
  packet.append("\x10\x00\x10\x00", 4);  // block sizes
  packet.append(6, '\0');                // frame sizes
  packet.push_back(static_cast<char>(sample_rate >> 12));
  packet.push_back(static_cast<char>(sample_rate >> 4));
  packet.push_back(static_cast<char>((sample_rate & 0x0F) << 4 | 0x02));  // 2 channels
  packet.push_back('\xf0');     // 16 bits, no sample count
  packet.append(4 + 16, '\0');  // sample count, MD5
  return packet;
}

// One FLAC metadata block: type (with the last-block bit) and u24be length.
inline std::string flac_block(std::uint8_t type, const std::string& body) {
  std::string block(1, static_cast<char>(type));
  for (int shift = 16; shift >= 0; shift -= 8)
    block.push_back(static_cast<char>(body.size() >> shift));
  return block + body;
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

// One link of Ogg Opus, as vorbis_link: OpusHead and OpusTags on pages of
// their own (granule 0), then audio pages up to `granule_end` (pre-skip
// included).
inline OggBuilder& opus_link(OggBuilder& builder, std::uint16_t pre_skip, std::int64_t granule_end,
                             const std::vector<std::string>& comments, std::uint32_t serial) {
  builder.packets({opus_head_packet(pre_skip)}, {.flags = 2, .serial = serial, .granule = 0});
  builder.packets({opus_tags_packet(comments)}, {.serial = serial, .granule = 0});
  builder.packets({std::string("\xf8\xb4", 2) + std::string(60, 'a')},
                  {.serial = serial, .granule = granule_end / 2});
  builder.packets({std::string("\xf8\xb1", 2) + std::string(60, 'b')},
                  {.flags = 4, .serial = serial, .granule = granule_end});
  return builder;
}

// One link of Ogg FLAC as the flac tool writes it: the first packet, then a
// VORBIS_COMMENT, a SEEKTABLE and a last PADDING block, then audio frames.
inline OggBuilder& flac_link(OggBuilder& builder, std::uint32_t sample_rate, std::int64_t samples,
                             const std::vector<std::string>& comments, std::uint32_t serial) {
  builder.packets({flac_head_packet(sample_rate, 3)}, {.flags = 2, .serial = serial, .granule = 0});
  builder.packets({flac_block(4, comment_body(comments, "reference libFLAC")),
                   flac_block(3, std::string(18, '\0')), flac_block(0x81, std::string(64, '\0'))},
                  {.serial = serial, .granule = 0});
  builder.packets({std::string("\xff\xf8", 2) + std::string(50, 'c')},
                  {.serial = serial, .granule = samples / 2});
  builder.packets({std::string("\xff\xf8", 2) + std::string(50, 'd')},
                  {.flags = 4, .serial = serial, .granule = samples});
  return builder;
}

}  // namespace spinwatch::intake::testing
