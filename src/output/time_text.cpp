/*
 * Turns offsets and moments into text. The three offset formats share two helpers that split an
 * offset into whole seconds and the nanoseconds left over, so they round down alike and agree on
 * the second. For moments, local_time_text() gets the machine's UTC offset at that moment and
 * iso_time_text() does the arithmetic.
 */
#include "output/time_text.h"

#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/local_time.h"

namespace spinwatch::output {

using namespace std::chrono;

namespace {

// Offsets before the start count as the start.
std::int64_t whole_seconds(nanoseconds offset) {
  return offset.count() < 0 ? 0 : floor<seconds>(offset).count();
}

std::int64_t nanos_in_second(nanoseconds offset) {
  return offset.count() < 0 ? 0 : (offset - floor<seconds>(offset)).count();
}

}  // namespace

std::string offset_text(nanoseconds offset) {
  const std::int64_t total = whole_seconds(offset);
  const std::int64_t hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
  if (hours > 0) return fmt::format("{}:{:02}:{:02}", hours, minutes, secs);
  return fmt::format("{}:{:02}", minutes, secs);
}

std::string offset_seconds_text(nanoseconds offset) {
  return fmt::format("{}.{:03}", whole_seconds(offset), nanos_in_second(offset) / 1'000'000);
}

std::string cue_time_text(nanoseconds offset) {
  const std::int64_t total = whole_seconds(offset);
  // Multiplying before dividing keeps the fraction: 500'000'000 ns * 75 / 1'000'000'000 gives
  // frame 37, and the result stays below 75.
  return fmt::format("{:02}:{:02}:{:02}", total / 60, total % 60,
                     nanos_in_second(offset) * 75 / 1'000'000'000);
}

std::string iso_time_text(system_clock::time_point when, seconds utc_offset) {
  const auto local = floor<seconds>(when) + utc_offset;
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970 too.
  const sys_days day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss time(local - day);
  // The sign is printed on its own, so -5400 s becomes 90 minutes and reads "-01:30".
  const std::int64_t offset_minutes = std::abs(utc_offset.count()) / 60;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}",
                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(),
                     utc_offset.count() < 0 ? '-' : '+', offset_minutes / 60, offset_minutes % 60);
}

std::string local_time_text(system_clock::time_point when) {
  return iso_time_text(when, platform::utc_offset(when));
}

}  // namespace spinwatch::output
