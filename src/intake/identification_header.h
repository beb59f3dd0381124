#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace spinwatch::intake {

// The codecs whose comment headers become tracks.
enum class Codec { vorbis, opus, flac };

// What the first packet of a link (one logical Ogg stream of a chain) says
// about the rest of it.
struct Identification {
  Codec codec = Codec::vorbis;
  // Granule positions a second: the sample rate for Vorbis and FLAC, always
  // 48000 for Opus, whatever rate its input had. 0: unknown.
  std::uint32_t granule_rate = 0;
  // Granules counted before the first sample that is played (Opus pre-skip).
  std::uint32_t pre_skip = 0;
  // FLAC: the header packets that follow this one (0: not announced, they
  // run until the metadata block marked last).
  std::uint16_t header_packets = 0;
};

// Reads `packet` as an identification header: "\x01vorbis" with the sample
// rate at byte 12 (16 bytes at least), "OpusHead" with the pre-skip at byte
// 10 (19 bytes at least), or the FLAC mapping's first packet, 0x7F "FLAC",
// major version 1, the header packet count (u16be), "fLaC" and a STREAMINFO
// block whose sample rate is the 20 bits at byte 27 (51 bytes at least).
// Anything else, a shorter packet included, is none.
std::optional<Identification> read_identification(std::string_view packet);

}  // namespace spinwatch::intake
