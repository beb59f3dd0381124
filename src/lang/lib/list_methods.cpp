// The methods of list, and the sorting that sorted() shares.
#include "lang/lib/list_methods.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "lang/comparison.h"
#include "lang/error.h"
#include "lang/heap.h"
#include "lang/iteration.h"
#include "lang/lib/arguments.h"
#include "lang/objects.h"
#include "lang/text_form.h"

namespace spinwatch::lang::lib {
namespace {

// Turns an index into a position from 0 to `length`, counting negative ones from the end and never
// failing. For length 5, -1 gives 4, -9 gives 0 and 9 gives 5.
std::int64_t clamp_index(std::int64_t i, std::int64_t length) {
  if (i < 0) i = std::max<std::int64_t>(0, i + length);
  return std::min(i, length);
}

Value list_append(CallContext&, const Value& self, Args& args) {
  self.as_list().append(expect_one_argument(args, "list.append"));
  return Value::none();
}

Value list_clear(CallContext&, const Value& self, Args& args) {
  expect_no_arguments(args, "list.clear");
  // The old items are held until the function returns, so they are released only after the list is
  // empty and accounted for. The clear() that follows is needed because a moved-from vector is not
  // guaranteed to be empty.
  std::vector<Value> old = std::move(self.as_list().items());
  self.as_list().items().clear();
  self.as_list().account();
  return Value::none();
}

Value list_copy(CallContext& ctx, const Value& self, Args& args) {
  expect_no_arguments(args, "list.copy");
  // The whole length is counted as work before the copy is made.
  ctx.step(static_cast<std::int64_t>(self.as_list().items().size()));
  return Value::list(self.as_list().items());
}

// count() and index() of lists and tuples.
Value sequence_count(CallContext& ctx, const Value& self, Args& args, const char* qualified) {
  const Value& x = expect_one_argument(args, qualified);
  std::int64_t n = 0;
  std::vector<Value> items = self.sequence_items();  // == may run long
  for (const Value& item : items) {
    ctx.step();
    if (same_or_equal(item, x)) ++n;
  }
  return Value::integer(n);
}

Value list_count(CallContext& ctx, const Value& self, Args& args) {
  return sequence_count(ctx, self, args, "list.count");
}

Value tuple_count(CallContext& ctx, const Value& self, Args& args) {
  return sequence_count(ctx, self, args, "tuple.count");
}

Value list_extend(CallContext& ctx, const Value& self, Args& args) {
  // Gathers everything before touching the list, so a failure while iterating leaves it unchanged,
  // and extending a list by itself adds its original items once.
  std::vector<Value> more = to_vector(ctx, expect_one_argument(args, "list.extend"));
  List& list = self.as_list();
  reserve_memory(more.size(), sizeof(Value));
  for (auto& v : more) list.items().push_back(std::move(v));
  list.account();
  return Value::none();
}

// Shared by list and tuple. The optional bounds are clamped like slice bounds, so they cannot be
// out of range: with 5 items a start of -2 searches from position 3, and a start at or past the
// stop finds nothing.
Value sequence_index(CallContext& ctx, const Value& self, Args& args) {
  auto a = positional_arguments(args, "index", 1, 3);
  for (const Value* bound : {a[1], a[2]})
    if (bound && !bound->is_integral())
      type_error("slice indices must be integers or have an __index__ method");
  const auto& items = self.sequence_items();
  auto length = static_cast<std::int64_t>(items.size());
  std::int64_t start = a[1] ? clamp_index(integer_argument(*a[1]), length) : 0;
  std::int64_t stop = a[2] ? clamp_index(integer_argument(*a[2]), length) : length;
  // The size is read again on each round and the item is copied, so neither the index nor the
  // compared value depends on the sequence staying the same during a comparison.
  for (std::int64_t i = start; i < stop && i < static_cast<std::int64_t>(items.size()); ++i) {
    ctx.step();
    Value item = items[static_cast<std::size_t>(i)];
    if (same_or_equal(item, *a[0])) return Value::integer(i);
  }
  if (self.is_tuple()) value_error("tuple.index(x): x not in tuple");
  value_error(fmt::format("{} is not in list", repr(*a[0])));
}

Value list_insert(CallContext&, const Value& self, Args& args) {
  auto a = positional_arguments(args, "insert", 2, 2);
  List& list = self.as_list();
  auto length = static_cast<std::int64_t>(list.items().size());
  // Clamping means insert() has no index error: -1 on two items inserts before the last one, and
  // 99 appends.
  std::int64_t at = clamp_index(integer_argument(*a[0]), length);
  reserve_memory(1, sizeof(Value));
  list.items().insert(list.items().begin() + at, *a[1]);
  list.account();
  return Value::none();
}

Value list_pop(CallContext&, const Value& self, Args& args) {
  auto a = positional_arguments(args, "pop", 0, 1);
  List& list = self.as_list();
  if (list.items().empty()) raise(ErrorKind::index_error, "pop from empty list");
  auto length = static_cast<std::int64_t>(list.items().size());
  std::int64_t at = a[0] ? integer_argument(*a[0]) : -1;
  // Unlike insert(), the position is not clamped. With 3 items -1 becomes 2, while -4 becomes -1
  // and raises.
  if (at < 0) at += length;
  if (at < 0 || at >= length) raise(ErrorKind::index_error, "pop index out of range");
  Value out = std::move(list.items()[static_cast<std::size_t>(at)]);
  list.items().erase(list.items().begin() + at);
  list.account();
  return out;
}

Value list_remove(CallContext& ctx, const Value& self, Args& args) {
  const Value& x = expect_one_argument(args, "list.remove");
  List& list = self.as_list();
  for (std::size_t i = 0; i < list.items().size(); ++i) {
    ctx.step();
    Value item = list.items()[i];
    if (same_or_equal(item, x)) {
      // erase() needs a position inside the list, so the index is tested again after the
      // comparison.
      if (i < list.items().size())
        list.items().erase(list.items().begin() + static_cast<std::ptrdiff_t>(i));
      list.account();
      return Value::none();
    }
  }
  value_error("list.remove(x): x not in list");
}

Value list_reverse(CallContext& ctx, const Value& self, Args& args) {
  expect_no_arguments(args, "list.reverse");
  ctx.step(static_cast<std::int64_t>(self.as_list().items().size()));
  std::reverse(self.as_list().items().begin(), self.as_list().items().end());
  return Value::none();
}

Value list_sort(CallContext& ctx, const Value& self, Args& args) {
  auto a =
      keyword_arguments(args, {.name = "sort", .names = {"key", "reverse"}, .keyword_only = 0});
  bool reverse = a[1] && integer_argument(*a[1]) != 0;
  // Sort a copy: a key function that changes the list must not pull
  // the items out from under the sort.
  reserve_memory(self.as_list().items().size(), sizeof(Value));
  std::vector<Value> items = self.as_list().items();
  try {
    sort_values(ctx, items, a[0], reverse);
  } catch (const Error&) {
    self.as_list().items() = std::move(items);  // as far as the sort got
    self.as_list().account();
    throw;
  }
  self.as_list().items() = std::move(items);
  self.as_list().account();
  return Value::none();
}

// Below this size CPython sorts with one run and a binary insertion sort.
constexpr std::size_t kSmallSort = 64;

// CPython's sort of fewer than 64 items, comparison for comparison: the
// first run (reversed if strictly descending), then binary insertion of the
// rest. So a comparison that fails names the pair that CPython names, and
// unordered values (NaN) end where CPython leaves them.
template <class Less>
void small_sort(std::vector<std::size_t>& order, Less lt) {
  std::size_t n = order.size();
  if (n < 2) return;
  std::size_t run = 2;
  // The descending test is strict so that equal items never get reversed, which would break
  // stability. For 3, 2, 1, 5 the run is the first three, turned into 1, 2, 3; the insertion below
  // then starts with 5.
  if (lt(order[1], order[0])) {
    while (run < n && lt(order[run], order[run - 1])) ++run;
    std::reverse(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(run));
  } else {
    while (run < n && !lt(order[run], order[run - 1])) ++run;
  }
  for (std::size_t start = run; start < n; ++start) {
    // Invariant of the search: nothing before `l` is greater than the pivot, and everything from
    // `r` up to `start` is greater. An equal item sends the search right, so the pivot lands after
    // its equals: 3 into 1, 3, 5 goes to position 2.
    std::size_t pivot = order[start];
    std::size_t l = 0, r = start;
    do {
      std::size_t p = l + ((r - l) >> 1);
      if (lt(pivot, order[p]))
        r = p;
      else
        l = p + 1;
    } while (l < r);
    // Shifting begins only when the search is finished. If a comparison throws, `order` is
    // therefore still a full permutation, and sort_values() can rebuild the items from it without
    // loss or duplicates.
    for (std::size_t p = start; p > l; --p) order[p] = order[p - 1];
    order[l] = pivot;
  }
}

}  // namespace

void sort_values(CallContext& ctx, std::vector<Value>& items, const Value* key, bool reverse) {
  ctx.step(static_cast<std::int64_t>(items.size()));
  // What the sort holds besides the items, all at once at its end: the keys,
  // the positions and the merge's buffer of them, and the sorted items.
  const bool keyed = key && !key->is_none();
  reserve_memory(items.size(), sizeof(Value) * (keyed ? 2 : 1) + 2 * sizeof(std::size_t));
  std::vector<Value> keys;
  if (key && !key->is_none()) {
    keys.reserve(items.size());
    for (const Value& item : items) {
      Args args;
      args.positional.push_back(item);
      keys.push_back(ctx.call(*key, std::move(args)));
    }
  }
  const std::vector<Value>& by = keys.empty() ? items : keys;
  // Sort positions; the items follow them at the end.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  // Comparisons count as work, in bulk: a sort makes n log n of them.
  constexpr unsigned BULK = 1024;
  unsigned comparisons = 0;
  auto lt = [&](std::size_t a, std::size_t b) {
    if (++comparisons == BULK) {
      charge_work(BULK * ITEM_WORK);
      comparisons = 0;
    }
    return less(by[a], by[b]);
  };
  auto follow = [&] {
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) sorted.push_back(items[i]);
    items = std::move(sorted);
  };
  // A reverse sort is CPython's: reverse, sort stably, reverse back.
  if (reverse) std::reverse(order.begin(), order.end());
  if (order.size() < kSmallSort) {
    try {
      small_sort(order, lt);
    } catch (const Error&) {
      // CPython leaves the items as far as its sort got (reversed back).
      if (reverse) std::reverse(order.begin(), order.end());
      follow();
      throw;
    }
  } else {
    // A failing comparison here leaves the items as they were.
    std::stable_sort(order.begin(), order.end(), lt);
  }
  if (reverse) std::reverse(order.begin(), order.end());
  follow();
}

std::span<const MethodEntry> tuple_methods() {
  static constexpr MethodEntry kTable[] = {{"count", tuple_count}, {"index", sequence_index}};
  return kTable;
}

// The table is static, so the returned span stays valid. Its rows are in name order and should be
// kept that way when a method is added.
std::span<const MethodEntry> list_methods() {
  static constexpr MethodEntry kTable[] = {
      {"append", list_append},   {"clear", list_clear},   {"copy", list_copy},
      {"count", list_count},     {"extend", list_extend}, {"index", sequence_index},
      {"insert", list_insert},   {"pop", list_pop},       {"remove", list_remove},
      {"reverse", list_reverse}, {"sort", list_sort},
  };
  return kTable;
}

}  // namespace spinwatch::lang::lib
