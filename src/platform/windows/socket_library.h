#pragma once

namespace spinwatch::platform::windows {

// Starts Windows' socket library once for the process (WSAStartup); every
// socket call comes after it. Throws if the library cannot start.
void use_sockets();

}  // namespace spinwatch::platform::windows
