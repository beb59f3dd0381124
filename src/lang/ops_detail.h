#pragma once

// Helpers shared by the files that implement ops.h; not for other users.

#include <cstdint>
#include <string>

#include "lang/error.h"
#include "lang/value.h"

namespace spinwatch::lang::detail {

inline std::string tn(const Value& v) { return std::string(type_name(v)); }

[[noreturn]] inline void overflow() { raise(ErrorKind::overflow_error, "integer overflow"); }

// Counts nesting of recursive comparisons and hashing; past the limit it
// raises RecursionError instead of exhausting the stack.
class DepthGuard {
 public:
  explicit DepthGuard(const char* what);
  ~DepthGuard();
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Exact three-way comparison of two numbers (int, bool or float, with no
// rounding of ints); -2 when unordered (NaN).
int compare_numbers(const Value& a, const Value& b);

}  // namespace spinwatch::lang::detail
