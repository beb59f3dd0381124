#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/failure.h"

namespace spinwatch::lang {

// The kinds of failure of the statement language, named in messages as
// Python names its exception classes ("NameError").
enum class ErrorKind {
  exception,
  name_error,
  unbound_local_error,
  lookup_error,
  key_error,
  index_error,
  type_error,
  value_error,
  unicode_error,
  unicode_decode_error,
  unicode_encode_error,
  arithmetic_error,
  zero_division_error,
  overflow_error,
  attribute_error,
  runtime_error,
  recursion_error,
  memory_error,
  // Found while preparing a program; no `except` catches it.
  syntax_error,
  // The run took too many steps; not catchable.
  step_limit_error,
  // `include` or `rebase` named a template the engine does not have; not
  // catchable.
  template_lookup_error,
};

// "NameError" for ErrorKind::name_error.
std::string_view kind_name(ErrorKind kind);

// A failure of the statement language: a syntax error found while preparing a
// program, or an exception raised while it runs. It carries the template line
// (0 until known), its kind and the message, and reads
// "line 4: NameError: name 'album' is not defined".
//
// A template's `except` clause catches an Error by kind, following Python's
// hierarchy (`except LookupError` is not offered, but `except Exception`
// catches every catchable kind).
class Error : public Failure {
 public:
  Error(ErrorKind kind, std::string message, int line = 0);

  int line() const noexcept { return line_; }
  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  // False for the kinds that end the run whatever the template says.
  bool catchable() const noexcept;

  // Sets the line if none is set yet: the innermost node that sees the error
  // passing names it.
  void set_line_if_unknown(int line);

  // True if `except <name>` catches this error (Python's class hierarchy).
  bool matches(std::string_view name) const;

 private:
  static std::string compose(ErrorKind kind, const std::string& message, int line);
  ErrorKind kind_;
  std::string message_;
  int line_;
};

// Raises a run-time exception of the given kind; the evaluator adds the line.
[[noreturn]] void raise(ErrorKind kind, std::string message);
[[noreturn]] void type_error(std::string message);
[[noreturn]] void value_error(std::string message);

// The exception names that `except` accepts.
bool is_exception_name(std::string_view name);

}  // namespace spinwatch::lang
