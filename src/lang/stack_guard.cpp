#include "lang/stack_guard.h"

#include "lang/error.h"

namespace spinwatch::lang {

namespace detail {
constinit thread_local const char* stack_base = nullptr;

void stack_exhausted() { raise(ErrorKind::recursion_error, "maximum recursion depth exceeded"); }
}  // namespace detail

using detail::stack_base;

StackScope::StackScope() noexcept : previous_(stack_base) {
  if (!stack_base) stack_base = static_cast<const char*>(__builtin_frame_address(0));
}
StackScope::~StackScope() { stack_base = previous_; }

}  // namespace spinwatch::lang
