/*
 * Gives local time's offset from UTC at that moment, positive to the east (3600 for UTC+1), or
 * zero if conversion fails.
 */
#include "platform/local_time.h"

#include <ctime>

namespace spinwatch::platform {

std::chrono::seconds utc_offset(std::chrono::system_clock::time_point when) {
  const std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace spinwatch::platform
