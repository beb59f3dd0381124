#pragma once

// Small pieces for tests that play a source client over 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/tcp_server.h"

namespace spinwatch::testing_support {

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port that nothing listens on right now, for a server that the test starts
// next. It is picked at random below the system's ephemeral range (32768 and up):
// a port the system chose (bind to port 0) comes from that range, where any
// outgoing connection of any process can take it as its own end before the
// test binds it, and a port that another test run picks at random here is
// unlikely to be this one. No port is handed out twice in one test process, so
// a test that asks for two gets two.
inline std::uint16_t free_port() {
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  static std::set<std::uint16_t> handed_out;
  std::uniform_int_distribution<int> ports(20000, 32000);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto port = static_cast<std::uint16_t>(ports(random));
    if (!handed_out.insert(port).second) continue;
    try {
      platform::TcpServer probe(port, -1);
      return port;
    } catch (const platform::PortUnavailable&) {
    }
  }
  throw std::runtime_error("no free port between 20000 and 32000 in 500 tries");
}

// A client socket connected to 127.0.0.1:port; -1 when nothing listens there.
// A `receive_buffer` size is set before connecting, so that the window the
// client offers stays that small.
inline int connect_to(std::uint16_t port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Waits (bounded) until something listens on `port`; returns a connection to
// it, or -1.
inline int connect_when_listening(std::uint16_t port) {
  for (int attempt = 0; attempt < 400; ++attempt) {
    const int fd = connect_to(port);
    if (fd >= 0) return fd;
    ::usleep(25'000);
  }
  return -1;
}

inline std::uint16_t local_port(int fd) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  return ntohs(local.sin_port);
}

inline void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads until the server closes the connection.
inline void drain_until_closed(int fd) {
  char buffer[512];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

inline const std::string SOURCE_HEAD =
    "SOURCE /live HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n";

// The chained fixture of three tracks, and the default format's lines for it.
inline std::string three_tracks() {
  return slurp(std::filesystem::path(SPINWATCH_FIXTURES_DIR) / "three-tracks-chained.ogg");
}
inline const std::string THREE_TRACK_LINES =
    "Artist One - Title & One\n\xc3\x84rtist Zwei - T\xc3\xaftle <2>\nArtist 3 - Title 3\n";
// Where the second track's first page begins, and a point inside the first
// track's audio (after its comment header).
inline constexpr std::size_t SECOND_TRACK = 11279;
inline constexpr std::size_t AFTER_FIRST_HEADER = 4500;

// Sends one whole source stream, once the port listens, and waits until the
// server has closed it.
inline void stream(std::uint16_t port, const std::string& body) {
  const int fd = connect_when_listening(port);
  if (fd < 0) return;
  send_all(fd, SOURCE_HEAD + body);
  ::shutdown(fd, SHUT_WR);
  drain_until_closed(fd);
  ::close(fd);
}

}  // namespace spinwatch::testing_support
