#pragma once

#include <chrono>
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

  // Makes every wait give up after `limit` without a byte or room to write,
  // throwing std::system_error (timed_out): for a peer that may go silent
  // without closing, such as a server this program listens to. Not with a
  // lobby. Accepted connections have no limit.
  void set_idle_limit(std::chrono::milliseconds limit) { idle_limit_ = limit; }

  // Serves `lobby` in every wait and before every look ahead, so that its
  // connections are answered while this one streams; null for none.
  void attend(Lobby* lobby) { lobby_ = lobby; }

 private:
  void wait_for(short events);
  // wait_for() with the lobby's connections in the same poll.
  void wait_with_lobby(short events);

  // Throws the idle limit's failure.
  [[noreturn]] void fail_idle() const;

  Lobby* lobby_ = nullptr;
  std::chrono::milliseconds idle_limit_{-1};
  std::vector<pollfd> poll_entries_;  // wait_with_lobby()'s, reused: it runs before every read

  asio::ip::tcp::socket socket_;
  PollHandle wake_fd_;
  std::unique_ptr<char[]> scratch_;  // see discard()
};

}  // namespace spinwatch::platform
