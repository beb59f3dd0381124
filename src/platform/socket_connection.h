#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <asio.hpp>

#include "platform/connection.h"
#include "platform/poll_handle.h"

namespace spinwatch::platform {

class Lobby;

// A Connection over an accepted TCP socket. Every blocking read and write
// waits in poll() on the socket together with the optional wake file
// descriptor; when the wake descriptor is readable it throws Interrupted
// (without reading from it). poll() interrupted by a signal is retried.
// Closing the socket is left to the destructor.
class SocketConnection : public Connection {
 public:
  explicit SocketConnection(asio::ip::tcp::socket socket, PollHandle wake_fd = NO_POLL_HANDLE);

  std::size_t read_some(char* buffer, std::size_t size) override;
  // Throws Interrupted too when the wake descriptor is readable, so that a
  // stream that never leaves the reader waiting can still be interrupted.
  std::size_t peek_available(char* buffer, std::size_t size) override;
  bool wait_readable() override;
  void discard(std::size_t size) override;
  void write_all(const char* data, std::size_t size) override;

  asio::ip::tcp::socket& socket() { return socket_; }

  // Serves `lobby` in every wait and before every look ahead, so that its
  // connections are answered while this one streams; null for none.
  void attend(Lobby* lobby) { lobby_ = lobby; }

 private:
  void wait_for(short events);
  // wait_for() with the lobby's connections in the same poll.
  void wait_with_lobby(short events);

  Lobby* lobby_ = nullptr;
  std::vector<pollfd> poll_entries_;  // wait_with_lobby()'s, reused: it runs before every read

  asio::ip::tcp::socket socket_;
  PollHandle wake_fd_;
  std::unique_ptr<char[]> scratch_;  // see discard()
};

}  // namespace spinwatch::platform
