/*
 * Keeps the memory and step accounts of a render through a thread-local pointer to the current
 * Budget, which BudgetScope sets and restores. Heap::charge ties an object to the budget current
 * at that moment; later recharges and the final discharge go to that same budget, whichever is
 * current by then. Each charged object holds a reference to its budget, so the budget can outlive
 * the render. Limits are checked before the accounts change, so a refused charge leaves no memory
 * to give back.
 */
#include "lang/heap.h"

#include <limits>

#include "lang/error.h"

namespace spinwatch::lang {
namespace {

thread_local Budget* current_budget = nullptr;

[[noreturn]] void out_of_memory(std::size_t limit) {
  raise(ErrorKind::memory_error, "the template uses more than " + std::to_string(limit >> 20) +
                                     " MiB of strings and containers");
}

}  // namespace

// Building a byte counts as this many bytes of work: fresh memory costs
// the system's time too.
constexpr std::size_t BUILD_WORK = 2;

// Steps between two calls of the interrupt hook: a few milliseconds.
constexpr std::uint64_t INTERRUPT_CHECK = std::uint64_t{1} << 16;

Budget::Budget(std::size_t limit, std::int64_t max_steps, void (*poll_interrupt)())
    : limit_(limit),
      max_steps_(std::clamp<std::int64_t>(max_steps, 0, MAX_COUNT)),
      poll_interrupt_(poll_interrupt) {
  // With nothing used yet this calls no hook; it just sets the first next_check_.
  checkpoint();
}

void Budget::checkpoint() {
  const std::uint64_t limit = static_cast<std::uint64_t>(max_steps_) * WORK_BYTES_PER_STEP;
  // When this throws, or the hook does, next_check_ stays where it was, so the next count comes
  // straight back here.
  if (used_ > limit)
    throw Error(
        ErrorKind::step_limit_error,
        "the template ran for more than " + std::to_string(max_steps_) + " steps and was stopped");
  if (used_ > 0 && poll_interrupt_) poll_interrupt_();
  constexpr std::uint64_t stretch = INTERRUPT_CHECK * WORK_BYTES_PER_STEP;
  // The next multiple of the stretch above used_, or the first byte past the limit if that is
  // nearer. A limit of 0 steps thus stops at the first byte of work.
  next_check_ = std::min(limit + 1, (used_ / stretch + 1) * stretch);
}

void Budget::reserve(std::size_t more) {
  // Subtracting from the limit, after checking that `more` fits in it, avoids the overflow that
  // live_ + more could have.
  if (more > limit_ || live_ > limit_ - more) {
    // What was built on the way to this counts, so that catching the error
    // again and again is not nearly free.
    work(std::min(more, limit_));
    out_of_memory(limit_);
  }
}

// The count starts at 0, so an owner must retain() first, and the budget must come from `new`.
void Budget::release() noexcept {
  if (--refs_ == 0) delete this;
}

void Budget::clear_containers() {
  // Hold every tracked container first: emptying one may free others.
  std::vector<Ref<Object>> held;
  for (Object* o = containers_; o; o = o->next_) held.emplace_back(o);
  for (auto& o : held) o->clear_references();
  // `held` releases them iteratively (Object::release).
}

void Heap::charge(Object& o, std::size_t bytes, bool container) {
  Budget* b = current_budget;
  if (!b) return;
  // Both calls may throw, so they precede every change to the budget and the object. `o` must not
  // carry a charge yet, as its fields are overwritten.
  b->reserve(bytes);
  b->work(BUILD_WORK * bytes);
  b->live_ += bytes;
  o.budget_ = b;
  o.charged_ = bytes;
  b->retain();
  if (container) {
    o.next_ = b->containers_;
    if (o.next_) o.next_->prev_ = &o;
    b->containers_ = &o;
  }
}

void Heap::recharge(Object& o, std::size_t bytes) {
  Budget* b = o.budget_;
  if (!b) return;
  // Only growth can raise: going from 100 to 160 bytes reserves 60 and counts 120 bytes of work.
  // If it does raise, the old charge stands.
  if (bytes > o.charged_) {
    b->reserve(bytes - o.charged_);
    b->work(BUILD_WORK * (bytes - o.charged_));
  }
  b->live_ = b->live_ - o.charged_ + bytes;
  o.charged_ = bytes;
}

void Heap::charge_bytes(std::size_t bytes) {
  Budget* b = current_budget;
  if (!b) return;
  b->reserve(bytes);
  b->live_ += bytes;
}

void Heap::discharge(Object& o) noexcept {
  Budget* b = o.budget_;
  if (!b) return;
  b->live_ -= o.charged_;
  // An object that is not on the list has no prev_ and is not the head, so the list stays as it
  // is.
  if (o.prev_)
    o.prev_->next_ = o.next_;
  else if (b->containers_ == &o)
    b->containers_ = o.next_;
  if (o.next_) o.next_->prev_ = o.prev_;
  o.budget_ = nullptr;
  // Has to come last, since it may delete the budget.
  b->release();
}

Budget* Heap::current() noexcept { return current_budget; }

void charge_work(std::size_t bytes) {
  if (current_budget) current_budget->work(bytes);
}

void reserve_memory(std::size_t bytes) {
  if (current_budget) current_budget->reserve(bytes);
}

void reserve_memory(std::size_t count, std::size_t size) {
  if (!current_budget) return;
  // The product could wrap round to a small number and pass the check, so it is tested by division
  // first.
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
    current_budget->work(current_budget->limit());
    out_of_memory(current_budget->limit());
  }
  current_budget->reserve(count * size);
}

void reserve_text(std::size_t bytes) {
  if (bytes > (std::size_t{1} << 30)) raise(ErrorKind::memory_error, "text too large");
  reserve_memory(bytes);
}

// Takes no reference, so the caller must keep the budget alive for the whole scope. A null budget
// switches accounting off inside it.
BudgetScope::BudgetScope(Budget* budget) noexcept : previous_(current_budget) {
  current_budget = budget;
}
BudgetScope::~BudgetScope() { current_budget = previous_; }

}  // namespace spinwatch::lang
