#pragma once

namespace spinwatch::platform {

// Keeps a socket or file from leaking into programs that a host application
// starts: the descriptor closes itself on exec. Errors are ignored (the worst
// case is the leak this guards against).
void close_on_exec(int fd);

}  // namespace spinwatch::platform
