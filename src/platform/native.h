#pragma once

// The system headers behind the poll flags and the few socket helpers that
// the POSIX and the Windows side share. Included by platform sources only.

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <fcntl.h>
#include <poll.h>
#endif

#include "platform/poll_handle.h"

namespace spinwatch::platform {

// Keeps a socket from leaking into programs that a host application starts.
inline void close_on_exec(PollHandle socket) {
#ifdef _WIN32
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
#else
  ::fcntl(socket, F_SETFD, ::fcntl(socket, F_GETFD) | FD_CLOEXEC);
#endif
}

}  // namespace spinwatch::platform
