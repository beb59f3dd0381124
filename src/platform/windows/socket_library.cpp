/*
 * Runs WSAStartup for Winsock 2.2 from a function-local static: concurrent first calls share one
 * start, and a failed start is tried again.
 */
#include "platform/windows/socket_library.h"

#include <winsock2.h>

#include "platform/windows/wide.h"

namespace spinwatch::platform::windows {

void use_sockets() {
  static const bool started = [] {
    WSADATA data;
    if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
      fail(static_cast<unsigned long>(error), "Cannot start Windows sockets");
    return true;
  }();
  (void)started;
}

}  // namespace spinwatch::platform::windows
