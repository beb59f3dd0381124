/*
 * Checks how track stamps become offsets from the first track, and how offsets and wall-clock
 * times become text. The clock tests feed hand-made stamps to BroadcastClock::place in order,
 * since each result depends on the stamps before it. The text tests are separate and call free
 * functions with fixed values.
 */
#include "output/broadcast_clock.h"
#include "output/time_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spinwatch::output {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// A stamp `arrived` after a fixed start, by a stream clock when `position` is given.
TrackStamp stamp(std::uint64_t connection, nanoseconds arrived,
                 std::optional<nanoseconds> position = std::nullopt) {
  // Static, so every stamp counts from the same instant. A fresh now() per call would add stray
  // nanoseconds and break the exact comparisons.
  static const auto start = std::chrono::steady_clock::now();
  return TrackStamp{
      .connection = connection, .stream_position = position, .arrival = start + arrived};
}

// In the last case connection 2 arrives at 2 s, but the list has already reached 600 s, so it
// starts there and its 30 s position gives 630 s. The stamp without a position arrives at 4 s and
// is likewise held at 630 s.
TEST(BroadcastClock, PlacesTracksByTheStreamClockAndByArrivalWhereThereIsNone) {
  struct Case {
    const char* what;
    std::vector<TrackStamp> stamps;
    std::vector<nanoseconds> offsets;
  } cases[] = {
      {"the stream's clock alone counts within a connection, however late the bytes come",
       {stamp(1, 10s, 2s), stamp(1, 11s, 67s), stamp(1, 900s, 3667s)},
       {0s, 65s, 3665s}},
      {"without a stream clock, the arrival counts from the first track",
       {stamp(0, 5s), stamp(0, 65s), stamp(0, 4000s)},
       {0s, 60s, 3995s}},
      {"a new connection starts where it arrived, and goes on by its own clock",
       {stamp(1, 0s, 0s), stamp(1, 1s, 100s), stamp(2, 300s, 0s), stamp(2, 301s, 50s)},
       {0s, 100s, 300s, 350s}},
      {"a connection sent faster than it plays does not put the next one back in time",
       {stamp(1, 0s, 0s), stamp(1, 1s, 600s), stamp(2, 2s, 0s), stamp(2, 3s, 30s), stamp(0, 4s)},
       {0s, 600s, 600s, 630s, 630s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BroadcastClock clock;
    std::vector<nanoseconds> offsets;
    for (const TrackStamp& s : c.stamps) offsets.push_back(clock.place(s));
    EXPECT_EQ(offsets, c.offsets);
  }
}

// Fractions are cut, never rounded up. A cue sheet has 75 frames per second, so 65.5 s gives 37
// frames (37.5 cut) and 65.999999999 s gives 74. Cue minutes run past 59 instead of turning into
// hours, and a negative offset reads as zero.
TEST(TimeText, OffsetsAsChaptersCueSheetsAndSeconds) {
  struct Case {
    nanoseconds offset;
    const char* chapter;
    const char* seconds;
    const char* cue;
  } cases[] = {
      {0s, "0:00", "0.000", "00:00:00"},
      {65'999'999'999ns, "1:05", "65.999", "01:05:74"},
      {65'500ms, "1:05", "65.500", "01:05:37"},
      {3599s, "59:59", "3599.000", "59:59:00"},
      {3600s, "1:00:00", "3600.000", "60:00:00"},
      {3665'500ms, "1:01:05", "3665.500", "61:05:37"},
      {36'000s + 61s, "10:01:01", "36061.000", "601:01:00"},
      {-5s, "0:00", "0.000", "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    EXPECT_EQ(offset_text(c.offset), c.chapter);
    EXPECT_EQ(offset_seconds_text(c.offset), c.seconds);
    EXPECT_EQ(cue_time_text(c.offset), c.cue);
  }
}

// The offset shifts the clock and the date with it: 21:04 UTC is 00:04 the next day at +03:00. The
// 750 ms are dropped.
TEST(TimeText, IsoTimesCarryTheirZonesOffset) {
  // 2026-12-16 21:04:05.750 UTC.
  const auto when =
      std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 21h + 4min + 5s + 750ms;
  EXPECT_EQ(iso_time_text(when, 0s), "2026-12-16T21:04:05+00:00");
  EXPECT_EQ(iso_time_text(when, 1h), "2026-12-16T22:04:05+01:00");
  EXPECT_EQ(iso_time_text(when, 3h), "2026-12-17T00:04:05+03:00");
  EXPECT_EQ(iso_time_text(when, -(9h + 30min)), "2026-12-16T11:34:05-09:30");
  EXPECT_EQ(iso_time_text(when, -22h), "2026-12-15T23:04:05-22:00");
  // This machine's zone, whatever it is, in the same shape.
  const std::string local = local_time_text(when);
  // 19 characters of date and time plus six for the offset, whose sign is therefore at index 19.
  EXPECT_EQ(local.size(), 25u) << local;
  EXPECT_TRUE(local[19] == '+' || local[19] == '-') << local;
}

}  // namespace
}  // namespace spinwatch::output
