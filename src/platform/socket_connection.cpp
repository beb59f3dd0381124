// The parts of SocketConnection that are the same on every system: Asio does
// the reading and writing, and the waiting is each system's wait_for()
// (socket_connection.cpp here and in windows/).

#include <fmt/format.h>

#include <system_error>
#include <utility>
#include <vector>

#include "platform/socket_connection.h"  // Asio brings POLLOUT with each system's socket header

#include "platform/interrupt.h"
#include "platform/lobby.h"

namespace spinwatch::platform {

SocketConnection::SocketConnection(asio::ip::tcp::socket socket, PollHandle wake_fd)
    : socket_(std::move(socket)), wake_fd_(wake_fd) {
  // Non-blocking at the socket, blocking in wait_for: Asio would otherwise
  // wait inside its own calls, where the wake handle is not watched.
  socket_.non_blocking(true);
}

std::size_t SocketConnection::read_some(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  for (;;) {
    wait_for(POLLIN);
    std::error_code error;
    const std::size_t count = socket_.read_some(asio::buffer(buffer, size), error);
    if (!error) return count;
    if (error == asio::error::eof) return 0;
    if (error == asio::error::would_block || error == asio::error::interrupted) continue;
    throw std::system_error(error, "reading the source connection");
  }
}

void SocketConnection::wait_with_lobby(short events) {
  std::vector<pollfd>& fds = poll_entries_;
  for (;;) {
    fds.assign(2, pollfd{});
    fds[0].fd = static_cast<PollHandle>(socket_.native_handle());
    fds[0].events = events;
    fds[1].fd = wake_fd_;
    fds[1].events = POLLIN;
    lobby_->watch(fds);
    const int ready = poll_handles(fds.data(), fds.size(), lobby_->timeout_ms());
    // The interrupt wins over data that is ready at the same moment.
    if (fds[1].revents != 0) throw Interrupted();
    if (ready > 0 || lobby_->timeout_ms() == 0) lobby_->step(fds.data() + 2, true);
    if (fds[0].revents != 0) return;
  }
}

void SocketConnection::fail_idle() const {
  throw std::system_error(std::make_error_code(std::errc::timed_out),
                          fmt::format("nothing came for {} s", idle_limit_.count() / 1000));
}

bool SocketConnection::wait_readable() {
  wait_for(POLLIN);
  return true;
}

void SocketConnection::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    wait_for(POLLOUT);
    std::error_code error;
    const std::size_t count = socket_.write_some(asio::buffer(data, size), error);
    if (error == asio::error::would_block || error == asio::error::interrupted) continue;
    if (error) throw std::system_error(error, "writing to the source connection");
    data += count;
    size -= count;
  }
}

}  // namespace spinwatch::platform
