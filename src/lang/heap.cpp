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

Budget::Budget(std::size_t limit) : limit_(limit) {}

void Budget::reserve(std::size_t more) const {
  if (more > limit_ || live_ > limit_ - more) out_of_memory(limit_);
}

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
  b->reserve(bytes);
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
  if (bytes > o.charged_) b->reserve(bytes - o.charged_);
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
  if (o.prev_)
    o.prev_->next_ = o.next_;
  else if (b->containers_ == &o)
    b->containers_ = o.next_;
  if (o.next_) o.next_->prev_ = o.prev_;
  o.budget_ = nullptr;
  b->release();
}

Budget* Heap::current() noexcept { return current_budget; }

void reserve_memory(std::size_t bytes) {
  if (current_budget) current_budget->reserve(bytes);
}

void reserve_memory(std::size_t count, std::size_t size) {
  if (!current_budget) return;
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
    out_of_memory(current_budget->limit());
  current_budget->reserve(count * size);
}

void reserve_text(std::size_t bytes) {
  if (bytes > (std::size_t{1} << 30)) raise(ErrorKind::memory_error, "text too large");
  reserve_memory(bytes);
}

BudgetScope::BudgetScope(Budget* budget) noexcept : previous_(current_budget) {
  current_budget = budget;
}
BudgetScope::~BudgetScope() { current_budget = previous_; }

}  // namespace spinwatch::lang
