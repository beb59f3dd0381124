#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace spinwatch {

// The base of spinwatch's own failures: a template that cannot be prepared or
// run, a source stream that is not Ogg, a port that cannot be opened, a
// question whose input ended. what() is the message to show: what failed,
// where, and what to do. Every layer derives its failures from it, and a
// library caller can catch them all by this one type.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

 protected:
  // For a failure that learns more about itself on the way out (a line).
  void set_what(const std::string& what) {
    std::runtime_error::operator=(std::runtime_error(what));
  }
};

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
