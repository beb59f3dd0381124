#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/connection.h"
#include "platform/poll_handle.h"

namespace spinwatch::platform {

// Opens a TCP connection to `host` (a name or an IPv4/IPv6 address) and
// `port`, trying each address the name resolves to in turn. Every wait polls
// `wake_fd` too: Ctrl-C during the name look-up, the connect or any later read
// or write throws Interrupted. A name look-up cannot be cut short by the
// system, so it runs on a thread of its own that is left to finish by itself
// when interrupted. Each connect attempt gives up after `connect_limit`; the
// connection's reads and writes after `idle_limit` without progress (see
// SocketConnection::set_idle_limit). Failures are thrown as
// std::system_error or std::runtime_error saying which host failed and why.
std::unique_ptr<Connection> connect_tcp(const std::string& host, std::uint16_t port,
                                        PollHandle wake_fd, std::chrono::milliseconds connect_limit,
                                        std::chrono::milliseconds idle_limit);

}  // namespace spinwatch::platform
