#pragma once

// Memory accounting for preparing a template: its program lines, the
// statement language's tokens and the syntax tree. Preparation happens
// outside renders, and a large template would otherwise take many times its
// size (a 12 MB list literal took 1.8 GB). While a PreparationScope is
// active, what preparation builds is counted, generously (slack of growing
// vectors and the allocator's own bytes included), and going over the limit
// raises MemoryError. The count only grows: what preparation drops on the
// way (tokens, once parsed) stays counted, so the count bounds the peak.
// As the count grows, it calls the caller's hook now and then, which may end
// the preparation by throwing (Ctrl-C).

#include <cstddef>
#include <string>

namespace spinwatch::lang {

inline constexpr std::size_t MAX_PREPARATION_MEMORY = 64u << 20;

class PreparationScope {
 public:
  // An inner scope adds to the outer one and keeps its limit and hook.
  explicit PreparationScope(void (*poll_interrupt)() = nullptr,
                            std::size_t limit = MAX_PREPARATION_MEMORY) noexcept;
  ~PreparationScope();
  PreparationScope(const PreparationScope&) = delete;
  PreparationScope& operator=(const PreparationScope&) = delete;

  std::size_t used() const noexcept { return used_; }

 private:
  friend void charge_preparation(std::size_t bytes);
  PreparationScope* previous_;
  PreparationScope* counting_;  // this scope, or the outer one it adds to
  void (*poll_interrupt_)();
  std::size_t limit_;
  std::size_t used_ = 0;
};

// Counts `bytes` toward the active preparation; a no-op when none is active.
void charge_preparation(std::size_t bytes);

// What a string's text takes on the heap besides the string itself: nothing
// while it fits inside (short strings), else its capacity and the
// allocator's bookkeeping.
inline std::size_t heap_bytes(const std::string& s) noexcept {
  return s.capacity() <= std::string().capacity() ? 0 : s.capacity() + 1 + 16;
}

// What an element of a growing vector may take at the worst moment: when
// the vector moves its elements to twice the room, the old room and the new
// are both there, three slots for each element.
template <class T>
inline constexpr std::size_t VECTOR_SLOT = 3 * sizeof(T);

}  // namespace spinwatch::lang
