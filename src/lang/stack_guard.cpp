#include "lang/stack_guard.h"

#include "lang/error.h"
#include "lang/heap.h"

namespace spinwatch::lang {

namespace detail {
constinit thread_local const char* stack_base = nullptr;

void stack_exhausted() {
  // Filling the stack and unwinding it take time in proportion to it (up to
  // a tenth of a second without optimisation): counted as 1.5 million steps,
  // so that catching this error again and again is not nearly free.
  charge_work(32 * static_cast<std::size_t>(kStackBudget));
  raise(ErrorKind::recursion_error, "maximum recursion depth exceeded");
}
}  // namespace detail

using detail::stack_base;

StackScope::StackScope() noexcept : previous_(stack_base) {
  if (!stack_base) stack_base = static_cast<const char*>(__builtin_frame_address(0));
}
StackScope::~StackScope() { stack_base = previous_; }

}  // namespace spinwatch::lang
