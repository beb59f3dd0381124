#pragma once

#include <chrono>
#include <string>

namespace spinwatch::output {

// An offset into the broadcast as a video chapter gives it: "M:SS", and
// "H:MM:SS" from one hour on; whole seconds, rounded down.
std::string offset_text(std::chrono::nanoseconds offset);

// The offset in seconds with three decimals ("65.500"), rounded down.
std::string offset_seconds_text(std::chrono::nanoseconds offset);

// The offset as a CUE sheet's index gives it: minutes, seconds and frames of
// 1/75 second ("01:05:37"), rounded down; minutes go past 99 when they must.
std::string cue_time_text(std::chrono::nanoseconds offset);

// A moment in ISO 8601, to the second, in the local time of a zone that is
// `utc_offset` ahead of UTC, with that offset: "2026-12-16T22:05:13+01:00".
std::string iso_time_text(std::chrono::system_clock::time_point when,
                          std::chrono::seconds utc_offset);

// The same in this machine's local time.
std::string local_time_text(std::chrono::system_clock::time_point when);

}  // namespace spinwatch::output
