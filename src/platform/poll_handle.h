#pragma once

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

}  // namespace spinwatch::platform
