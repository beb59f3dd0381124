#pragma once

#include <exception>
#include <string>

namespace spinwatch::lang {

// A failure of the statement language: a syntax error found while preparing a
// program, or an exception raised while it runs. It carries the template line
// (0 until known), Python's exception name as its kind ("SyntaxError",
// "NameError", ...) and the message, and reads
// "line 4: NameError: name 'album' is not defined".
//
// A template's `except` clause catches an Error by kind, following Python's
// hierarchy (`except LookupError` is not offered, but `except Exception`
// catches every catchable kind). The step-limit error is not catchable.
class Error : public std::exception {
 public:
  Error(std::string kind, std::string message, int line = 0, bool catchable = true);

  int line() const noexcept { return line_; }
  const std::string& kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  bool catchable() const noexcept { return catchable_; }
  const char* what() const noexcept override { return what_.c_str(); }

  // Sets the line if none is set yet: the innermost node that sees the error
  // passing names it.
  void set_line_if_unknown(int line);

  // True if `except <name>` catches this error (Python's class hierarchy).
  bool matches(const std::string& name) const;

 private:
  void compose();
  std::string kind_;
  std::string message_;
  int line_;
  bool catchable_;
  std::string what_;
};

// Shorthand for raising a run-time exception of the given kind; the evaluator
// adds the line.
[[noreturn]] void raise(std::string kind, std::string message);
[[noreturn]] void type_error(std::string message);
[[noreturn]] void value_error(std::string message);

// The exception names that `except` accepts.
bool is_exception_name(const std::string& name);

}  // namespace spinwatch::lang
