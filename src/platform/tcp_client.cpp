// The client side of a TCP connection, the same on every system: Asio
// resolves and opens the socket, and the waits are interrupt::wait_within().

#include "platform/tcp_client.h"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/close_on_exec.h"
#include "platform/interrupt.h"
#include "platform/native.h"
#include "platform/socket_connection.h"

namespace spinwatch::platform {
namespace {

using asio::ip::tcp;

// How often a wait for the look-up's thread looks at the clock: the interrupt
// itself ends the wait at once.
constexpr std::chrono::milliseconds LOOKUP_STEP{20};

// What the look-up thread hands back; shared, so that a thread left behind
// after an interrupt still has somewhere to write.
struct Lookup {
  std::mutex mutex;
  bool done = false;
  std::vector<tcp::endpoint> endpoints;
  std::error_code error;
};

std::vector<tcp::endpoint> resolve(const std::string& host, std::uint16_t port, PollHandle wake) {
  std::error_code error;
  const asio::ip::address address = asio::ip::make_address(host, error);
  if (!error) return {tcp::endpoint(address, port)};

  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, port] {
    asio::io_context io;
    tcp::resolver resolver(io);
    std::error_code failure;
    const auto results = resolver.resolve(host, std::to_string(port), failure);
    std::vector<tcp::endpoint> endpoints;
    if (!failure) {
      for (const auto& entry : results) endpoints.push_back(entry.endpoint());
    }
    const std::lock_guard lock(lookup->mutex);
    lookup->endpoints = std::move(endpoints);
    lookup->error = failure;
    lookup->done = true;
  }).detach();
  // The interrupt is looked at first, so that one already waiting wins over
  // an answer that came as quickly.
  for (;;) {
    if (interrupt::wait_within(NO_POLL_HANDLE, 0, LOOKUP_STEP, wake) ==
        interrupt::Wait::interrupted) {
      throw Interrupted();
    }
    const std::lock_guard lock(lookup->mutex);
    if (!lookup->done) continue;
    if (lookup->error) {
      throw std::runtime_error(
          fmt::format("cannot find the address of {}: {}", host, lookup->error.message()));
    }
    if (lookup->endpoints.empty()) throw std::runtime_error(fmt::format("{} has no address", host));
    return lookup->endpoints;
  }
}

// Asio's socket needs its io_context for as long as it lives: the context is
// a base, so that it is made before the connection and outlives it.
struct ContextHolder {
  asio::io_context io;
};

class ClientConnection : private ContextHolder, public SocketConnection {
 public:
  ClientConnection(const std::function<tcp::socket(asio::io_context&)>& open, PollHandle wake)
      : SocketConnection(open(io), wake) {}
};

// Connects without blocking and waits in wait_within(): throws Interrupted,
// or std::system_error with the socket closed again.
tcp::socket open_socket(asio::io_context& io, const tcp::endpoint& endpoint, PollHandle wake,
                        std::chrono::milliseconds limit) {
  tcp::socket socket(io);
  std::error_code error;
  socket.open(endpoint.protocol(), error);
  if (error) throw std::system_error(error, "opening a socket");
  close_on_exec(static_cast<PollHandle>(socket.native_handle()));
  socket.non_blocking(true, error);
  if (!error) socket.connect(endpoint, error);
  if (error == asio::error::in_progress || error == asio::error::would_block) {
    switch (interrupt::wait_within(static_cast<PollHandle>(socket.native_handle()), POLLOUT, limit,
                                   wake)) {
      case interrupt::Wait::interrupted:
        throw Interrupted();
      case interrupt::Wait::timed_out:
        error = std::make_error_code(std::errc::timed_out);
        break;
      case interrupt::Wait::ready: {
        asio::detail::socket_option::integer<SOL_SOCKET, SO_ERROR> outcome;
        socket.get_option(outcome, error);
        if (!error && outcome.value() != 0) {
          error = std::error_code(outcome.value(), asio::error::get_system_category());
        }
        break;
      }
    }
  }
  if (error) throw std::system_error(error);  // the socket closes itself
  return socket;
}

}  // namespace

std::unique_ptr<Connection> connect_tcp(const std::string& host, std::uint16_t port,
                                        PollHandle wake_fd, std::chrono::milliseconds connect_limit,
                                        std::chrono::milliseconds idle_limit) {
  std::error_code last;
  for (const tcp::endpoint& endpoint : resolve(host, port, wake_fd)) {
    try {
      auto connection = std::make_unique<ClientConnection>(
          [&](asio::io_context& io) { return open_socket(io, endpoint, wake_fd, connect_limit); },
          wake_fd);
      connection->set_idle_limit(idle_limit);
      return connection;
    } catch (const std::system_error& failure) {
      last = failure.code();  // the next address may answer
    }
  }
  throw std::system_error(last, fmt::format("cannot connect to {} port {}", host, port));
}

}  // namespace spinwatch::platform
