#pragma once

// A plain HTTP client for the overlay tests: whole replies read until the
// server closes, and event streams read until a text arrives. Every wait is
// bounded by a receive timeout.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "support/source_client.h"

namespace spinwatch::testing_support {

inline constexpr std::chrono::seconds HTTP_PATIENCE{20};

// Reads what arrives within `timeout_ms`; false once the peer has closed (or
// on an error). Appends to `into`.
inline bool read_some(int fd, std::string& into, int timeout_ms) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, timeout_ms) <= 0) return true;
  char buffer[16384];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Sends `request` whole and returns everything until the server closes.
inline std::string http_exchange(std::uint16_t port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return "(no connection)";
  send_all(fd, request);
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + HTTP_PATIENCE;
  while (read_some(fd, reply, 100) && std::chrono::steady_clock::now() < deadline) {
  }
  ::close(fd);
  return reply;
}

inline std::string get(std::uint16_t port, const std::string& target,
                       const std::string& method = "GET") {
  return http_exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The body of a whole reply (what follows the empty line).
inline std::string body_of(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

// An open /events request.
class EventClient {
 public:
  explicit EventClient(std::uint16_t port) : fd_(connect_to(port)) {
    if (fd_ >= 0) send_all(fd_, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  ~EventClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  EventClient(const EventClient&) = delete;
  EventClient& operator=(const EventClient&) = delete;

  // Reads until what arrived since the last text found holds `text` (true),
  // or the stream ends or patience runs out (false).
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + HTTP_PATIENCE;
    for (;;) {
      const std::size_t found = received_.find(text, searched_);
      if (found != std::string::npos) {
        searched_ = found + text.size();
        return true;
      }
      if (received_.size() > text.size())
        searched_ = std::max(searched_, received_.size() - text.size());
      if (std::chrono::steady_clock::now() > deadline || !read_some(fd_, received_, 100))
        return false;
    }
  }

  // Takes what has arrived, without waiting.
  void read_available() { read_some(fd_, received_, 0); }

  // Reads until the server closes the stream (true) or patience runs out.
  bool wait_for_end() {
    const auto deadline = std::chrono::steady_clock::now() + HTTP_PATIENCE;
    while (std::chrono::steady_clock::now() < deadline)
      if (!read_some(fd_, received_, 100)) return true;
    return false;
  }

  int fd() const { return fd_; }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  std::string received_;
  std::size_t searched_ = 0;  // where the next search starts
};

}  // namespace spinwatch::testing_support
