#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace spinwatch::intake {

// Where one connection's stream stands by its own clock: the granule position
// of its pages (samples since the start of the link, less the granules that
// are not played) over the rate that the link's identification header gives,
// plus the length of every chained link before it (each link counts its
// granules from 0 again). Network buffering and a slow machine change nothing
// of it, unlike arrival times.
class StreamClock {
 public:
  // A new link begins, with this many granules a second (0: unknown, which
  // leaves the clock unknown for the rest of the stream: the links after it
  // cannot be placed), the first `pre_skip` of which are not played (Opus).
  void begin_link(std::uint32_t granule_rate, std::uint32_t pre_skip = 0);
  // The granule position of the page on which a packet ended; values below
  // the link's furthest so far (-1: no packet ends there) say nothing new.
  void page_granule(std::int64_t granule) {
    // A link lasts as long as its furthest page: a page that goes back in
    // time does not take back what was played.
    if (granule > granule_) granule_ = granule;
  }

  // The time from the start of the stream to the end of the last page noted,
  // or nothing before the first link or after one without a sample rate.
  std::optional<std::chrono::nanoseconds> position() const;

 private:
  bool known_ = false;
  bool lost_ = false;
  std::chrono::nanoseconds links_before_{0};
  std::uint32_t granule_rate_ = 0;
  std::uint32_t pre_skip_ = 0;
  std::int64_t granule_ = 0;
};

}  // namespace spinwatch::intake
