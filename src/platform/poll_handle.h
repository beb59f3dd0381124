#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace spinwatch::platform {

// What poll() waits on: a file descriptor (socket or pipe end) on POSIX
// systems, a SOCKET for WSAPoll() on Windows.
#ifdef _WIN32
using PollHandle = std::uintptr_t;
#else
using PollHandle = int;
#endif

// Nothing to wait on (-1 on POSIX, INVALID_SOCKET on Windows).
inline constexpr PollHandle NO_POLL_HANDLE = static_cast<PollHandle>(-1);

// The time left until `deadline` as poll()'s and WSAPoll()'s timeout: whole
// milliseconds rounded up (so a wait never wakes just before its deadline),
// 0 once it has passed, at most 2^30.
inline int poll_timeout_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

}  // namespace spinwatch::platform
