#include "platform/tcp_server.h"

#include <fmt/format.h>

#include <utility>

#include "platform/close_on_exec.h"
#include "platform/interrupt.h"
#include "platform/lobby.h"
#include "platform/native.h"
#include "platform/peer_report.h"
#include "platform/socket_connection.h"
#include "platform/system_message.h"

namespace spinwatch::platform {
namespace {

constexpr int LISTEN_QUEUE = 5;

// Binds 0.0.0.0:`port` and listens, or throws PortUnavailable with the socket closed.
void open_listening(asio::ip::tcp::acceptor& acceptor, std::int64_t port) {
  if (port < 0 || port > 65535) throw PortUnavailable(port, "ports run from 0 to 65535");
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(),
                                         static_cast<std::uint16_t>(port));
  std::error_code ec;
  // Opened step by step so that no socket option is set (the one-call acceptor
  // constructor would set address reuse).
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) close_on_exec(acceptor.native_handle());
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(LISTEN_QUEUE, ec);
  // Accepting never blocks: the wait happens in poll(), where the interrupt is seen too.
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) {
    std::error_code ignored;
    if (acceptor.is_open()) acceptor.close(ignored);
    throw PortUnavailable(port, system_message(ec));
  }
}

}  // namespace

TcpServer::TcpServer(std::int64_t port, PollHandle wake_fd)
    : acceptor_(io_), side_door_(io_), wake_fd_(wake_fd) {
  open_listening(acceptor_, port);
}

void TcpServer::open_side_door(std::int64_t port) { open_listening(side_door_, port); }

std::uint16_t TcpServer::port() const { return acceptor_.local_endpoint().port(); }

std::uint16_t TcpServer::side_port() const { return side_door_.local_endpoint().port(); }

void TcpServer::serve(const ConnectionHandler& handle, std::ostream& errors) {
  for (;;) {
    // Waiting for a connection: ready listening socket or interrupt, whichever first.
    if (!interrupt::wait_for(acceptor_.native_handle(), POLLIN, wake_fd_)) return;
    asio::ip::tcp::socket socket(io_);
    // The address as accept() gives it: a peer that resets at once has none
    // to ask for afterwards.
    asio::ip::tcp::endpoint endpoint;
    std::error_code ec;
    acceptor_.accept(socket, endpoint, ec);
    if (ec) continue;  // the peer gave up, or a passing shortage: wait for the next one
    close_on_exec(socket.native_handle());
    const std::string peer = describe_peer(endpoint);
    try {
      SocketConnection connection(std::move(socket), wake_fd_);
      handle(connection);
    } catch (const Interrupted&) {
      return;
    } catch (const std::exception& failure) {
      errors << fmt::format("Connection from {} failed: {}", peer, one_line(failure.what()))
             << std::endl;
    } catch (...) {
      errors << fmt::format("Connection from {} failed for an unknown reason", peer) << std::endl;
    }
  }
}

void TcpServer::serve_guests(const GuestFactory& guests, std::ostream& errors) {
  std::vector<asio::ip::tcp::acceptor*> doors{&acceptor_};
  if (side_door_.is_open()) doors.push_back(&side_door_);
  Lobby lobby(doors, guests, errors);
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign(1, pollfd{});
    fds[0].fd = wake_fd_;
    fds[0].events = POLLIN;
    lobby.watch(fds);
    const int ready = poll_handles(fds.data(), fds.size(), lobby.timeout_ms());
    if (fds[0].revents != 0) return;
    if (ready == 0 && lobby.timeout_ms() != 0) continue;
    std::optional<Lobby::Arrival> arrival;
    try {
      arrival = lobby.step(fds.data() + 1, false);
    } catch (const Interrupted&) {
      return;  // Ctrl-C while a title request's track was written out
    }
    if (!arrival) continue;
    try {
      SocketConnection connection(std::move(arrival->socket), wake_fd_);
      connection.attend(&lobby);
      connection.write_all(arrival->unsent.data(), arrival->unsent.size());
      arrival->guest->stream(connection);
    } catch (const Interrupted&) {
      return;
    } catch (const std::exception& failure) {
      errors << fmt::format("Connection from {} failed: {}", arrival->peer,
                            one_line(failure.what()))
             << std::endl;
    } catch (...) {
      errors << fmt::format("Connection from {} failed for an unknown reason", arrival->peer)
             << std::endl;
    }
  }
}

void TcpServer::close() {
  std::error_code ignored;
  if (acceptor_.is_open()) acceptor_.close(ignored);
  if (side_door_.is_open()) side_door_.close(ignored);
}

}  // namespace spinwatch::platform
