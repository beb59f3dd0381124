#include "intake/stream_clock.h"

#include <algorithm>

namespace spinwatch::intake {
namespace {

using std::chrono::nanoseconds;

// Far beyond any broadcast (about 31 years), and small enough that two of
// them add up without overflow: a peer's granule positions can be anything.
constexpr std::int64_t MAX_SECONDS = 1'000'000'000;
constexpr std::int64_t NANOS = 1'000'000'000;

nanoseconds samples_to_time(std::int64_t granule, std::uint32_t pre_skip, std::uint32_t rate) {
  const std::int64_t samples = granule > pre_skip ? granule - pre_skip : 0;
  const std::int64_t seconds = samples / rate;
  if (seconds >= MAX_SECONDS) return nanoseconds(MAX_SECONDS * NANOS);
  return nanoseconds(seconds * NANOS + (samples % rate) * NANOS / rate);
}

}  // namespace

void StreamClock::begin_link(std::uint32_t granule_rate, std::uint32_t pre_skip) {
  if (known_) {
    links_before_ = std::min(links_before_ + samples_to_time(granule_, pre_skip_, granule_rate_),
                             nanoseconds(MAX_SECONDS * NANOS));
  }
  if (granule_rate == 0) lost_ = true;
  known_ = !lost_;
  granule_rate_ = granule_rate;
  pre_skip_ = pre_skip;
  granule_ = 0;
}

std::optional<nanoseconds> StreamClock::position() const {
  if (!known_) return std::nullopt;
  return links_before_ + samples_to_time(granule_, pre_skip_, granule_rate_);
}

}  // namespace spinwatch::intake
