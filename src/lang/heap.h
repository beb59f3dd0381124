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
//
// And it counts the render's steps, so that the step limit bounds time: one
// per evaluation step, and native work by its size (bytes built, scanned or
// compared; see charge_work), so that no step takes much longer than the
// plainest loop's. Past the limit it raises the uncatchable StepLimitError;
// every 65,536 steps it calls the caller's hook, which may end the render by
// throwing (Ctrl-C).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lang/value.h"

namespace spinwatch::lang {

// Native work that counts as one step, in bytes: about what a plain loop's
// step costs in time, with room to spare.
inline constexpr std::size_t WORK_BYTES_PER_STEP = 64;
// What visiting one item of a container (comparing, hashing, searching)
// counts as, in bytes of work.
inline constexpr std::size_t ITEM_WORK = 32;
// What an error costs for each level that it unwinds (a statement, an
// expression, a list inside a list being shown), in steps: unwinding one
// takes as long as a few hundred plain steps (C++ exceptions are slow), and a
// template that raises and catches errors again and again (a recursion that
// reaches the limit, say) must not have that time for free.
inline constexpr std::int64_t UNWIND_STEPS = 256;
inline constexpr std::size_t UNWIND_WORK = UNWIND_STEPS * WORK_BYTES_PER_STEP;

class Budget {
 public:
  Budget(std::size_t limit, std::int64_t max_steps, void (*poll_interrupt)() = nullptr);
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  std::size_t live() const noexcept { return live_; }
  std::size_t limit() const noexcept { return limit_; }

  // Raises MemoryError if `more` bytes would take the render over its limit.
  void reserve(std::size_t more);

  // Counts `n` steps.
  void step(std::int64_t n) {
    count(n <= 0 ? 0 : static_cast<std::uint64_t>(std::min(n, MAX_COUNT)) * WORK_BYTES_PER_STEP);
  }
  // Counts `bytes` of native work: a step per WORK_BYTES_PER_STEP.
  void work(std::size_t bytes) { count(std::min<std::uint64_t>(bytes, MAX_COUNT)); }
  std::int64_t steps() const noexcept {
    return static_cast<std::int64_t>(used_ / WORK_BYTES_PER_STEP);
  }

  void retain() noexcept { ++refs_; }
  void release() noexcept;

  // Empties every container still alive that was made during the render.
  void clear_containers();

 private:
  friend class Heap;
  // More than any limit, small enough that sums of it cannot overflow.
  static constexpr std::int64_t MAX_COUNT = std::int64_t{1} << 40;

  // Work is counted in bytes (a step is WORK_BYTES_PER_STEP of them).
  void count(std::uint64_t bytes) {
    used_ += bytes;
    if (used_ >= next_check_) [[unlikely]]
      checkpoint();
  }
  // At the step limit or the next look for Ctrl-C.
  void checkpoint();

  std::size_t limit_;
  std::size_t live_ = 0;
  std::int64_t max_steps_;
  void (*poll_interrupt_)();
  std::uint64_t used_ = 0;
  std::uint64_t next_check_ = 0;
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

// Counts `bytes` of work done by native code (scanned, compared, hashed) as
// steps of the render running on this thread (Budget::work); a no-op outside
// renders. Objects being built are counted by Heap::charge already, and a
// MemoryError counts what was asked for. Callers count in bulk (per call, per
// thousands of items), not per byte.
void charge_work(std::size_t bytes);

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
