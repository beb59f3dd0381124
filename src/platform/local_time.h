#pragma once

#include <chrono>

namespace spinwatch::platform {

// How far this machine's local time is ahead of UTC at `when` (negative west
// of Greenwich), by the system's time-zone rules; 0 when they cannot tell.
std::chrono::seconds utc_offset(std::chrono::system_clock::time_point when);

}  // namespace spinwatch::platform
