#pragma once

#include <stdexcept>
#include <string>

namespace spinwatch::text {

// The base of the program's own failures: a template that cannot be prepared
// or run, a source stream that is not Ogg Vorbis, a port that cannot be
// opened, a question whose input ended. what() is the message to show: what
// failed, where, and what to do. It lives in the lowest layer so that every
// layer, platform included, can derive from it.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

 protected:
  // For a failure that learns more about itself on the way out (a line).
  void set_what(const std::string& what) {
    std::runtime_error::operator=(std::runtime_error(what));
  }
};

}  // namespace spinwatch::text
