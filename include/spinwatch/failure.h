#pragma once

#include <cstdint>
#include <string>

// spinwatch::Failure, the base of every failure (a copy of the library's
// text/failure.h, made by the build and installed beside this header).
#include "spinwatch/failure_base.h"

namespace spinwatch {

// The source port cannot be opened: out of range, in use, not permitted.
class BindError : public Failure {
 public:
  BindError(std::int64_t port, const std::string& reason)
      : Failure("Cannot listen on port " + std::to_string(port) + ": " + reason), port_(port) {}
  std::int64_t port() const { return port_; }

 private:
  std::int64_t port_;
};

// The browser overlay's address cannot be opened: not an address, a port out
// of range, in use, not permitted. what() says which and where.
class WebBindError : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace spinwatch
