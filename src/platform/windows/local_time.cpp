#include "platform/local_time.h"

#include <ctime>

namespace spinwatch::platform {

std::chrono::seconds utc_offset(std::chrono::system_clock::time_point when) {
  const std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (::localtime_s(&local, &time) != 0) return std::chrono::seconds(0);
  // The local calendar time read as if it were UTC, less the real moment.
  const std::time_t as_utc = ::_mkgmtime(&local);
  if (as_utc == -1) return std::chrono::seconds(0);
  return std::chrono::seconds(static_cast<long long>(as_utc - time));
}

}  // namespace spinwatch::platform
