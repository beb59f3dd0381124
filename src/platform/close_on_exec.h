#pragma once

#include <system_error>

#include "platform/poll_handle.h"

namespace spinwatch::platform {

// Keeps a socket or file from leaking into programs that a host application
// starts: the descriptor closes itself on exec. Errors are ignored (the worst
// case is the leak this guards against). On Windows: not inherited.
void close_on_exec(PollHandle fd);

// Lets a listening socket bind a port that a closed connection of an earlier
// run still holds (SO_REUSEADDR). Nothing on Windows, where the same option
// would let another program take a port that is in use.
void allow_quick_rebind(PollHandle socket, std::error_code& error);

}  // namespace spinwatch::platform
