/*
 * Recognises a codec from the first packet of a logical Ogg stream and takes from it what the
 * granule positions need to be read as time. read_identification() tries Vorbis, Opus and FLAC in
 * turn; each test checks the size before the signature, so the fixed-offset reads behind it stay
 * inside the packet.
 */
#include "intake/identification_header.h"

#include <cstddef>

namespace spinwatch::intake {
namespace {

constexpr std::string_view VORBIS_SIGNATURE{"\x01vorbis", 7};
constexpr std::size_t VORBIS_SIZE = 16;
constexpr std::size_t VORBIS_RATE_OFFSET = 12;

constexpr std::string_view OPUS_SIGNATURE{"OpusHead"};
constexpr std::size_t OPUS_SIZE = 19;
constexpr std::size_t OPUS_PRE_SKIP_OFFSET = 10;
constexpr std::uint32_t OPUS_GRANULE_RATE = 48000;

// 0x7F "FLAC", major version 1; then the minor version, the header packet
// count, "fLaC", the STREAMINFO block's 4-byte header and its 34-byte body.
constexpr std::string_view FLAC_SIGNATURE{
    "\x7F"
    "FLAC\x01",
    6};
constexpr std::size_t FLAC_COUNT_OFFSET = 7;
constexpr std::string_view FLAC_MARKER{"fLaC"};
constexpr std::size_t FLAC_MARKER_OFFSET = 9;
// The marker at 9 and the block header take 4 bytes each, so the STREAMINFO body starts at 17; the
// rate lies 10 bytes into it.
constexpr std::size_t FLAC_RATE_OFFSET = 27;
constexpr std::size_t FLAC_SIZE = 51;

std::uint32_t byte_at(std::string_view bytes, std::size_t at) {
  // Through unsigned char, so that where char is signed a byte from 0x80 up does not fill the
  // higher bits with ones.
  return static_cast<unsigned char>(bytes[at]);
}

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // From the last byte down: 44 AC 00 00 becomes 0xAC44, 44100.
  for (std::size_t i = width; i-- > 0;) value = value << 8 | byte_at(bytes, at + i);
  return value;
}

}  // namespace

std::optional<Identification> read_identification(std::string_view packet) {
  if (packet.size() >= VORBIS_SIZE && packet.starts_with(VORBIS_SIGNATURE)) {
    return Identification{.codec = Codec::vorbis,
                          .granule_rate = little_endian(packet, VORBIS_RATE_OFFSET, 4)};
  }
  if (packet.size() >= OPUS_SIZE && packet.starts_with(OPUS_SIGNATURE)) {
    return Identification{.codec = Codec::opus,
                          .granule_rate = OPUS_GRANULE_RATE,
                          .pre_skip = little_endian(packet, OPUS_PRE_SKIP_OFFSET, 2)};
  }
  if (packet.size() >= FLAC_SIZE && packet.starts_with(FLAC_SIGNATURE) &&
      packet.substr(FLAC_MARKER_OFFSET).starts_with(FLAC_MARKER)) {
    // 8 + 8 + 4 bits: the bytes 0A C4 4x give 0xA000 | 0xC40 | 0x4, which is 44100; the low half
    // of the third byte is not part of the rate.
    const std::uint32_t rate = byte_at(packet, FLAC_RATE_OFFSET) << 12 |
                               byte_at(packet, FLAC_RATE_OFFSET + 1) << 4 |
                               byte_at(packet, FLAC_RATE_OFFSET + 2) >> 4;
    const auto count = static_cast<std::uint16_t>(byte_at(packet, FLAC_COUNT_OFFSET) << 8 |
                                                  byte_at(packet, FLAC_COUNT_OFFSET + 1));
    return Identification{.codec = Codec::flac, .granule_rate = rate, .header_packets = count};
  }
  return std::nullopt;
}

}  // namespace spinwatch::intake
