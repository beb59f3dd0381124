#pragma once

#include <cstddef>

namespace spinwatch::lang {

// Raises RecursionError ("maximum recursion depth exceeded") when the run in
// progress has used more than its share of the C++ stack. Code that recurses
// on what a template built (an iterator pulling from another iterator, for
// instance) calls it at each level; a no-op outside runs. Inline: every
// evaluation step passes here.
namespace detail {
extern constinit thread_local const char* stack_base;
// C++ stack a run may use before deep nesting becomes a RecursionError; well
// within the 8 MiB of a main thread, also with sanitizers.
inline constexpr std::ptrdiff_t kStackBudget = 3 << 20;
[[noreturn]] void stack_exhausted();
}  // namespace detail
inline void guard_stack() {
  const char* const base = detail::stack_base;
  if (base && base - static_cast<const char*>(__builtin_frame_address(0)) > detail::kStackBudget) {
    detail::stack_exhausted();
  }
}

// Marks the start of a run's stack use for guard_stack(), for the lifetime of
// the scope (an inner scope keeps the outer start).
class StackScope {
 public:
  StackScope() noexcept;
  ~StackScope();
  StackScope(const StackScope&) = delete;
  StackScope& operator=(const StackScope&) = delete;

 private:
  const char* previous_;
};

}  // namespace spinwatch::lang
