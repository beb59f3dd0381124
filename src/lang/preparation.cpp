/*
 * Keeps a per-thread chain of scopes and adds every charge to the outermost one, whose limit and
 * hook apply.
 */
#include "lang/preparation.h"

#include "lang/error.h"

namespace spinwatch::lang {
namespace {

thread_local PreparationScope* current = nullptr;

// Bytes counted between two calls of the interrupt hook.
constexpr std::size_t INTERRUPT_CHECK = std::size_t{1} << 20;

}  // namespace

PreparationScope::PreparationScope(void (*poll_interrupt)(), std::size_t limit) noexcept
    : previous_(current),
      counting_(current ? current->counting_ : this),
      poll_interrupt_(poll_interrupt),
      limit_(limit) {
  current = this;
}

PreparationScope::~PreparationScope() { current = previous_; }

void charge_preparation(std::size_t bytes) {
  if (!current) return;
  PreparationScope& p = *current->counting_;
  // Subtracting cannot wrap, since used_ stays within limit_; a refused charge leaves the count as
  // it was.
  if (bytes > p.limit_ - p.used_) {
    raise(ErrorKind::memory_error, "the template is too large: preparing it takes more than " +
                                       std::to_string(p.limit_ >> 20) + " MiB");
  }
  const std::size_t before = p.used_;
  p.used_ += bytes;
  // The quotients differ when a charge crosses a 1 MiB boundary: going from 1,048,000 to 1,049,000
  // bytes turns 0 into 1.
  if (p.poll_interrupt_ && before / INTERRUPT_CHECK != p.used_ / INTERRUPT_CHECK)
    p.poll_interrupt_();
}

}  // namespace spinwatch::lang
