#include "lang/error.h"

#include <array>
#include <string_view>
#include <utility>

namespace spinwatch::lang {
namespace {

// Each kind with its parent, as in Python's exception classes.
struct KindParent {
  std::string_view kind;
  std::string_view parent;
};
constexpr std::array<KindParent, 17> kHierarchy{{
    {"NameError", "Exception"},
    {"UnboundLocalError", "NameError"},
    {"KeyError", "LookupError"},
    {"IndexError", "LookupError"},
    {"LookupError", "Exception"},
    {"TypeError", "Exception"},
    {"ValueError", "Exception"},
    {"UnicodeDecodeError", "UnicodeError"},
    {"UnicodeEncodeError", "UnicodeError"},
    {"UnicodeError", "ValueError"},
    {"ZeroDivisionError", "ArithmeticError"},
    {"OverflowError", "ArithmeticError"},
    {"ArithmeticError", "Exception"},
    {"AttributeError", "Exception"},
    {"RecursionError", "RuntimeError"},
    {"RuntimeError", "Exception"},
    {"MemoryError", "Exception"},
}};

std::string_view parent_of(std::string_view kind) {
  for (const auto& e : kHierarchy)
    if (e.kind == kind) return e.parent;
  return kind == "Exception" ? std::string_view{} : std::string_view{"Exception"};
}

}  // namespace

Error::Error(std::string kind, std::string message, int line, bool catchable)
    : kind_(std::move(kind)), message_(std::move(message)), line_(line), catchable_(catchable) {
  compose();
}

void Error::compose() {
  what_.clear();
  if (line_ > 0) what_ = "line " + std::to_string(line_) + ": ";
  what_ += kind_;
  what_ += ": ";
  what_ += message_;
}

void Error::set_line_if_unknown(int line) {
  if (line_ > 0 || line <= 0) return;
  line_ = line;
  compose();
}

bool Error::matches(const std::string& name) const {
  if (!catchable_) return false;
  if (kind_ == "SyntaxError") return false;
  for (std::string_view k = kind_; !k.empty(); k = parent_of(k))
    if (k == name) return true;
  return false;
}

void raise(std::string kind, std::string message) {
  throw Error(std::move(kind), std::move(message));
}
void type_error(std::string message) { raise("TypeError", std::move(message)); }
void value_error(std::string message) { raise("ValueError", std::move(message)); }

bool is_exception_name(const std::string& name) {
  static constexpr std::array<std::string_view, 11> kNames{
      "Exception",     "NameError",      "KeyError",          "IndexError",
      "TypeError",     "ValueError",     "ZeroDivisionError", "AttributeError",
      "OverflowError", "RecursionError", "MemoryError"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

}  // namespace spinwatch::lang
