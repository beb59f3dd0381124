#include "platform/tcp_server.h"

#include <fmt/format.h>

#include <utility>

#include "platform/close_on_exec.h"
#include "platform/interrupt.h"
#include "platform/native.h"
#include "platform/socket_connection.h"

namespace spinwatch::platform {
namespace {

constexpr int LISTEN_QUEUE = 5;

std::string describe(const asio::ip::tcp::endpoint& peer) {
  return fmt::format("{}:{}", peer.address().to_string(), peer.port());
}

// One line, whatever the failure's text holds.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

TcpServer::TcpServer(std::int64_t port, PollHandle wake_fd) : acceptor_(io_), wake_fd_(wake_fd) {
  if (port < 0 || port > 65535) throw BindError(port, "ports run from 0 to 65535");
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(),
                                         static_cast<std::uint16_t>(port));
  std::error_code ec;
  // Opened step by step so that no socket option is set (the one-call acceptor
  // constructor would set address reuse).
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) close_on_exec(acceptor_.native_handle());
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(LISTEN_QUEUE, ec);
  // Accepting never blocks: the wait happens in poll(), where the interrupt is seen too.
  if (!ec) acceptor_.non_blocking(true, ec);
  if (ec) {
    close();
    throw BindError(port, ec.message());
  }
}

std::uint16_t TcpServer::port() const { return acceptor_.local_endpoint().port(); }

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
    const std::string peer = describe(endpoint);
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

void TcpServer::close() {
  std::error_code ignored;
  if (acceptor_.is_open()) acceptor_.close(ignored);
}

}  // namespace spinwatch::platform
