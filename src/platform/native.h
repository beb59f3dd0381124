#pragma once

// The system headers behind the poll flags, for the code that the POSIX and
// the Windows side share. Included by platform sources only.

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include "platform/poll_handle.h"
