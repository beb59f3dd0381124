#pragma once

// Peers for tests of the server, on every system: clients on 127.0.0.1 and a
// connection read to its end.

#include <asio.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/connection.h"

namespace spinwatch::platform::testing {

// Clients that each send their text and end their sending side. They connect
// before serving starts: the connections wait in the listening queue.
class Clients {
 public:
  // Returns the client's own port, which the server names in its reports.
  std::uint16_t send(std::uint16_t port, const std::string& text) {
    asio::ip::tcp::socket& client = sockets_.emplace_back(io_);
    client.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    asio::write(client, asio::buffer(text));
    client.shutdown(asio::ip::tcp::socket::shutdown_send);
    return client.local_endpoint().port();
  }

 private:
  asio::io_context io_;
  std::vector<asio::ip::tcp::socket> sockets_;
};

inline std::string read_to_end(Connection& connection) {
  std::string text;
  char buffer[256];
  while (std::size_t n = connection.read_some(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

}  // namespace spinwatch::platform::testing
