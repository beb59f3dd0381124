/*
 * Builds the language's errors and decides which names catch them. One table, indexed by error
 * kind, holds names and parent links; matches() climbs those links from the error's own kind. The
 * text given to the base class comes from compose(), which runs again when a line number is
 * learned later, so that text and line_ agree.
 */
#include "lang/error.h"

#include <array>
#include <utility>

namespace spinwatch::lang {
namespace {

// Each kind's name and parent, as in Python's exception classes, in the
// order of ErrorKind; `except` names only the kinds marked `nameable`.
struct KindInfo {
  ErrorKind kind;
  std::string_view name;
  // The root kind is its own parent, so a climb has to stop there explicitly.
  ErrorKind parent;
  // Read by is_exception_name() alone; matches() ignores it and would accept "LookupError" for a
  // KeyError.
  bool nameable;
};
constexpr std::array kKinds{
    KindInfo{ErrorKind::exception, "Exception", ErrorKind::exception, true},
    KindInfo{ErrorKind::name_error, "NameError", ErrorKind::exception, true},
    KindInfo{ErrorKind::unbound_local_error, "UnboundLocalError", ErrorKind::name_error, false},
    KindInfo{ErrorKind::lookup_error, "LookupError", ErrorKind::exception, false},
    KindInfo{ErrorKind::key_error, "KeyError", ErrorKind::lookup_error, true},
    KindInfo{ErrorKind::index_error, "IndexError", ErrorKind::lookup_error, true},
    KindInfo{ErrorKind::type_error, "TypeError", ErrorKind::exception, true},
    KindInfo{ErrorKind::value_error, "ValueError", ErrorKind::exception, true},
    KindInfo{ErrorKind::unicode_error, "UnicodeError", ErrorKind::value_error, false},
    KindInfo{ErrorKind::unicode_decode_error, "UnicodeDecodeError", ErrorKind::unicode_error,
             false},
    KindInfo{ErrorKind::unicode_encode_error, "UnicodeEncodeError", ErrorKind::unicode_error,
             false},
    KindInfo{ErrorKind::arithmetic_error, "ArithmeticError", ErrorKind::exception, false},
    KindInfo{ErrorKind::zero_division_error, "ZeroDivisionError", ErrorKind::arithmetic_error,
             true},
    KindInfo{ErrorKind::overflow_error, "OverflowError", ErrorKind::arithmetic_error, true},
    KindInfo{ErrorKind::attribute_error, "AttributeError", ErrorKind::exception, true},
    KindInfo{ErrorKind::runtime_error, "RuntimeError", ErrorKind::exception, false},
    KindInfo{ErrorKind::recursion_error, "RecursionError", ErrorKind::runtime_error, true},
    KindInfo{ErrorKind::memory_error, "MemoryError", ErrorKind::exception, true},
    KindInfo{ErrorKind::syntax_error, "SyntaxError", ErrorKind::exception, false},
    KindInfo{ErrorKind::step_limit_error, "StepLimitError", ErrorKind::exception, false},
    KindInfo{ErrorKind::template_lookup_error, "TemplateLookupError", ErrorKind::exception, false},
};

// info() uses the kind as an index, so a row out of place would give an error the wrong name and
// parent. The check runs at compile time, and swapping two rows stops the build.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(in_enum_order(), "kKinds lists the kinds in the order of ErrorKind");

const KindInfo& info(ErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view kind_name(ErrorKind kind) { return info(kind).name; }

Error::Error(ErrorKind kind, std::string message, int line)
    : Failure(compose(kind, message, line)),
      kind_(kind),
      message_(std::move(message)),
      line_(line) {}

std::string Error::compose(ErrorKind kind, const std::string& message, int line) {
  std::string what;
  if (line > 0) what = "line " + std::to_string(line) + ": ";
  what += kind_name(kind);
  what += ": ";
  what += message;
  return what;
}

bool Error::catchable() const noexcept {
  return kind_ != ErrorKind::step_limit_error && kind_ != ErrorKind::template_lookup_error;
}

void Error::set_line_if_unknown(int line) {
  // The first known line stays; later calls change nothing.
  if (line_ > 0 || line <= 0) return;
  line_ = line;
  set_what(compose(kind_, message_, line_));
}

bool Error::matches(std::string_view name) const {
  // A syntax error counts as catchable() yet matches no name, not even "Exception".
  if (!catchable() || kind_ == ErrorKind::syntax_error) return false;
  // For a KeyError and the name "IndexError" the climb visits KeyError, LookupError and Exception,
  // then returns false. The name is compared before the root test, so that "Exception" itself can
  // match.
  for (ErrorKind k = kind_;; k = info(k).parent) {
    if (info(k).name == name) return true;
    if (k == ErrorKind::exception) return false;
  }
}

void raise(ErrorKind kind, std::string message) { throw Error(kind, std::move(message)); }
void type_error(std::string message) { raise(ErrorKind::type_error, std::move(message)); }
void value_error(std::string message) { raise(ErrorKind::value_error, std::move(message)); }

bool is_exception_name(std::string_view name) {
  for (const auto& k : kKinds)
    if (k.nameable && k.name == name) return true;
  return false;
}

}  // namespace spinwatch::lang
