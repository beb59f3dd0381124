#pragma once

#include <fmt/format.h>

#include <asio.hpp>

#include <string>

namespace spinwatch::platform {

inline std::string describe_peer(const asio::ip::tcp::endpoint& peer) {
  return fmt::format("{}:{}", peer.address().to_string(), peer.port());
}

// One line, whatever the failure's text holds.
inline std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace spinwatch::platform
