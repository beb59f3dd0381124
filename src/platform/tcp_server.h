#pragma once

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/connection.h"
#include "platform/guest.h"
#include "platform/poll_handle.h"
#include "text/failure.h"

namespace spinwatch::platform {

// A listening port that cannot be opened: out of range, in use, not permitted.
// The listener hands it on as the public BindError.
class PortUnavailable : public Failure {
 public:
  PortUnavailable(std::int64_t port, const std::string& reason)
      : Failure("Cannot listen on port " + std::to_string(port) + ": " + reason),
        port_(port),
        reason_(reason) {}
  std::int64_t port() const { return port_; }
  const std::string& reason() const { return reason_; }

 private:
  std::int64_t port_;
  std::string reason_;
};

// Runs one accepted connection to its end. Throwing reports the connection as
// failed; throwing Interrupted ends serving.
using ConnectionHandler = std::function<void(Connection&)>;

// An IPv4 listening socket on all interfaces: queue of 5, no address reuse, one
// connection at a time on the calling thread. Built on standalone Asio (the
// acceptor takes the backlog and sets no options when opened step by step).
class TcpServer {
 public:
  // Binds 0.0.0.0:`port` and starts listening; 0 lets the system choose.
  // `wake_fd` is polled with every wait (see platform/interrupt.h). Throws
  // PortUnavailable, the socket closed again.
  TcpServer(std::int64_t port, PollHandle wake_fd);
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // The port actually bound (the system's choice when 0 was asked for).
  std::uint16_t port() const;
  // The side door's port (open_side_door()).
  std::uint16_t side_port() const;

  // Accepts connections one by one and hands each, wrapped in a
  // SocketConnection that polls `wake_fd` too, to `handle`. A connection whose
  // handling throws is reported on `errors` with its peer's address and closed;
  // a failed accept is passed over. Returns when the wake fd becomes readable
  // while waiting or a handler throws Interrupted.
  void serve(const ConnectionHandler& handle, std::ostream& errors = std::cerr);

  // Opens a second listening socket, on all interfaces and `port`, served by
  // serve_guests() as door 1. Throws PortUnavailable, the socket closed again.
  void open_side_door(std::int64_t port);

  // Serves every connection through a Lobby (platform/lobby.h): many short
  // ones at a time without blocking, and the one that asks to stream, run by
  // its guest to its end on this thread while the lobby goes on being served
  // in its waits. A stream's failure is reported on `errors` with its peer's
  // address. Returns when the wake fd becomes readable.
  void serve_guests(const GuestFactory& guests, std::ostream& errors = std::cerr);

  // Closes the listening sockets; a second call does nothing.
  void close();

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::acceptor side_door_;
  PollHandle wake_fd_;
};

}  // namespace spinwatch::platform
