#pragma once

// The interface between the statement language and C++ functions: builtins,
// methods of built-in kinds, and the engine's own names (`get`, `include`,
// ...). A native receives the call's arguments and the CallContext of the
// render in progress.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/namespace.h"
#include "lang/value.h"

namespace spinwatch::lang {

// The arguments of one call, as written: positional ones in order, then the
// keyword ones in order (`f(1, *xs, key=g, **d)` arrives already spread).
struct Args {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> keywords;

  // The keyword argument of that name, or null.
  const Value* keyword(std::string_view name) const {
    for (const auto& [k, v] : keywords)
      if (k == name) return &v;
    return nullptr;
  }
};

// The render in progress, as natives see it.
class CallContext {
 public:
  virtual ~CallContext() = default;
  // The rendering environment (the program's global namespace).
  virtual Namespace& globals() = 0;
  // The render's output so far: pieces of converted text, in order.
  virtual std::vector<std::string>& output() = 0;
  // Calls any callable value (a `def`, a lambda, a native, a bound method),
  // counting the call toward the recursion and step limits.
  virtual Value call(const Value& callee, Args args) = 0;
  // Counts `n` steps toward the render's step limit (one per element that a
  // builtin consumes or produces). Past the limit it throws the uncatchable
  // step-limit error.
  virtual void step(std::int64_t n = 1) = 0;
  // The template line of the call in progress, 0 when unknown (for natives
  // that report a failure later, such as `rebase`).
  virtual int line() const { return 0; }
};

// A C++ callable in the language: a builtin, or a function the engine puts in
// the rendering environment. Failures are lang::Error (kind and message; the
// line of the call is added). Exceptions of other C++ types pass through the
// run unchanged and a template's `try` does not catch them.
using NativeFn = std::function<Value(CallContext&, Args&)>;

// A builtin of the library (`len`): a plain function, listed in a table.
using BuiltinFn = Value (*)(CallContext&, Args&);

// A method of a built-in kind (`'a'.upper()`), called with its object.
using MethodFn = Value (*)(CallContext&, const Value& self, Args&);

// One line of a library table: `{"upper", str_upper}`. Each part of the
// library lists its functions in one such table.
struct BuiltinEntry {
  std::string_view name;
  BuiltinFn fn;
};
struct MethodEntry {
  std::string_view name;
  MethodFn fn;
};

// Makes a native function value; `name` is what repr() and errors show.
Value native_function(std::string name, NativeFn fn);

}  // namespace spinwatch::lang
