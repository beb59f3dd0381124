// Guarded by a macro, not #pragma once: the installed interface carries this
// file as spinwatch/failure_base.h, and code inside the library may see both.
#ifndef SPINWATCH_FAILURE_BASE_H
#define SPINWATCH_FAILURE_BASE_H

#include <stdexcept>
#include <string>

namespace spinwatch {

// The base of spinwatch's own failures: a template that cannot be prepared or
// run, a source stream that is not Ogg, a port that cannot be opened, a
// question whose input ended. what() is the message to show: what failed,
// where, and what to do. Every layer derives its failures from it, so it lives
// at the bottom, and a library caller can catch them all by this one type.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

 protected:
  // For a failure that learns more about itself on the way out (a line).
  void set_what(const std::string& what) {
    std::runtime_error::operator=(std::runtime_error(what));
  }
};

}  // namespace spinwatch

#endif
