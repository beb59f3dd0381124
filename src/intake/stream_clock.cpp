#include "intake/stream_clock.h"

#include <algorithm>

namespace spinwatch::intake {
namespace {

using std::chrono::nanoseconds;

// Packet type 1 and "vorbis", then the version (4 bytes) and the channel
// count (1 byte) before the sample rate.
constexpr std::string_view IDENTIFICATION_SIGNATURE{"\x01vorbis", 7};
constexpr std::size_t SAMPLE_RATE_OFFSET = 12;

// Far beyond any broadcast (about 31 years), and small enough that two of
// them add up without overflow: a peer's granule positions can be anything.
constexpr std::int64_t MAX_SECONDS = 1'000'000'000;
constexpr std::int64_t NANOS = 1'000'000'000;

nanoseconds samples_to_time(std::int64_t samples, std::uint32_t rate) {
  const std::int64_t seconds = samples / rate;
  if (seconds >= MAX_SECONDS) return nanoseconds(MAX_SECONDS * NANOS);
  return nanoseconds(seconds * NANOS + (samples % rate) * NANOS / rate);
}

}  // namespace

void StreamClock::packet(std::string_view bytes, std::int64_t granule) {
  if (bytes.size() >= SAMPLE_RATE_OFFSET + 4 && bytes.starts_with(IDENTIFICATION_SIGNATURE)) {
    std::uint32_t rate = 0;
    for (std::size_t i = 4; i-- > 0;) {
      rate = rate << 8 | static_cast<unsigned char>(bytes[SAMPLE_RATE_OFFSET + i]);
    }
    begin_link(rate);
  }
  page_granule(granule);
}

void StreamClock::begin_link(std::uint32_t sample_rate) {
  if (known_) {
    links_before_ = std::min(links_before_ + samples_to_time(granule_, sample_rate_),
                             nanoseconds(MAX_SECONDS * NANOS));
  }
  if (sample_rate == 0) lost_ = true;
  known_ = !lost_;
  sample_rate_ = sample_rate;
  granule_ = 0;
}

void StreamClock::page_granule(std::int64_t granule) {
  // A link lasts as long as its furthest page: a page that goes back in time
  // does not take back what was played.
  if (granule > granule_) granule_ = granule;
}

std::optional<nanoseconds> StreamClock::position() const {
  if (!known_) return std::nullopt;
  return links_before_ + samples_to_time(granule_, sample_rate_);
}

}  // namespace spinwatch::intake
