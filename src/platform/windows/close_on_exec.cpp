/*
 * Keeps sockets from being inherited by child processes; the rebind call does nothing and leaves
 * its error code untouched.
 */
#include "platform/close_on_exec.h"

#include <windows.h>

namespace spinwatch::platform {

void close_on_exec(PollHandle socket) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

void allow_quick_rebind(PollHandle, std::error_code&) {}

}  // namespace spinwatch::platform
