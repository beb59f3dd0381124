#pragma once

// Memory accounting and clean-up for one render.
//
// While a render runs, a Budget is current on this thread. Every heap object
// made then is charged to it (its own size plus the text or elements it
// holds); objects give their charge back when they die, so the budget knows
// the live bytes at any moment. Going over the limit raises MemoryError.
// Operations that are about to build something large call reserve() first,
// so `'x' * 10**10` fails before allocating anything.
//
// The budget also keeps a list of the containers made during the render;
// when the render ends it empties them all, which frees reference cycles
// (`x.append(x)`) that counting alone would keep alive.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lang/value.h"

namespace spinwatch::lang {

class Budget {
 public:
  explicit Budget(std::size_t limit);
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  std::size_t live() const noexcept { return live_; }
  std::size_t limit() const noexcept { return limit_; }

  // Raises MemoryError if `more` bytes would take the render over its limit.
  void reserve(std::size_t more) const;

  void retain() noexcept { ++refs_; }
  void release() noexcept;

  // Empties every container still alive that was made during the render.
  void clear_containers();

 private:
  friend class Heap;
  std::size_t limit_;
  std::size_t live_ = 0;
  std::uint32_t refs_ = 0;
  Object* containers_ = nullptr;  // intrusive doubly linked list
};

// Helpers that object classes use to account for themselves.
class Heap {
 public:
  // Charges `bytes` for `o` to the current budget, if a render is running.
  // Raises MemoryError (and charges nothing) when over the limit. With
  // `container`, `o` is emptied when the render ends.
  static void charge(Object& o, std::size_t bytes, bool container = false);
  // Changes the charge of `o` to `bytes` (after it grew or shrank).
  static void recharge(Object& o, std::size_t bytes);
  // Charges bytes that no object holds (the render's output) for the rest
  // of the render.
  static void charge_bytes(std::size_t bytes);
  // Called from ~Object.
  static void discharge(Object& o) noexcept;

  // The budget of the render running on this thread, or null.
  static Budget* current() noexcept;
};

// Raises MemoryError if the current render cannot afford `bytes` more; a
// no-op outside renders.
void reserve_memory(std::size_t bytes);
// reserve_memory for `count` items of `size` bytes each, overflow-safe.
void reserve_memory(std::size_t count, std::size_t size);
// reserve_memory for a text the library is about to build; outside renders
// it still refuses a text larger than any template output could need.
void reserve_text(std::size_t bytes);

// Makes `budget` current on this thread for the lifetime of the scope.
class BudgetScope {
 public:
  explicit BudgetScope(Budget* budget) noexcept;
  ~BudgetScope();
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

 private:
  Budget* previous_;
};

}  // namespace spinwatch::lang
