#pragma once

// The builtins (`len`, `str`, ...) and the methods of built-in kinds
// (`'a'.upper()`), looked up by name. Built once per process, at first use,
// from the tables of the library of builtins (lang/lib/, which defines
// registry()).
//
// Builtins form a read-only table consulted after the rendering environment:
// a template can shadow `len` with its own value, and `defined('len')` is
// false.

#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "lang/native.h"
#include "lang/value.h"

namespace spinwatch::lang {

class Registry {
 public:
  void add_builtins(std::span<const BuiltinEntry> table);
  void add_methods(Kind kind, std::span<const MethodEntry> table);

  // `str % args`: printf-style formatting, supplied by the library.
  using PercentFormat = std::function<Value(const Value& format, const Value& args)>;
  void set_percent_format(PercentFormat fn) { percent_format_ = std::move(fn); }
  const PercentFormat& percent_format() const { return percent_format_; }

  // The builtin of that name as a callable value, or null.
  const Value* builtin(const std::string& name) const;
  // The method of that name for values of `kind`, or null. A bool looks up
  // int methods (there are none listed), so only exact kinds are used.
  const MethodFn* method(Kind kind, std::string_view name) const;

 private:
  std::map<std::string, Value, std::less<>> builtins_;
  std::array<std::map<std::string, MethodFn, std::less<>>, 16> methods_;
  PercentFormat percent_format_;
};

// The process-wide registry, filled by the library on first use (outside any
// render's budget). Values a native keeps from one render to the next must likewise
// be made outside renders: containers a render makes are emptied at its end.
const Registry& registry();

}  // namespace spinwatch::lang
