// Truth, equality, order, hashing and membership of built-in values.

#include "lang/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/objects.h"
#include "text/substring_search.h"

namespace spinwatch::lang {
namespace {

constexpr int kMaxCompareDepth = 1000;
// One counter per thread, shared by comparing and hashing, so nesting that passes through lists,
// dicts and views adds up to a single depth.
thread_local int compare_depth = 0;

// Counts nesting of recursive comparisons and hashing; past the limit it
// raises RecursionError instead of exhausting the stack.
class DepthGuard {
 public:
  explicit DepthGuard(const char* what) {
    if (++compare_depth > kMaxCompareDepth) {
      // A constructor that throws never gets its destructor run, so the increment has to be undone
      // here, or the thread would keep a level for good.
      --compare_depth;
      charge_work(kMaxCompareDepth * UNWIND_WORK);
      raise(ErrorKind::recursion_error, std::string("maximum recursion depth exceeded ") + what);
    }
  }
  ~DepthGuard() { --compare_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Exact comparison of an int and a float (no rounding of the int).
std::partial_ordering compare_int_float(std::int64_t i, double d) {
  if (std::isnan(d)) return std::partial_ordering::unordered;
  // Both bounds are tested before the cast below, since converting a double outside the int64
  // range is undefined. The upper bound is 2^63, one past the largest int; the lower bound, -2^63,
  // is itself a valid int and so passes.
  if (d >= 9223372036854775808.0) return std::partial_ordering::less;
  if (d < -9223372036854775808.0) return std::partial_ordering::greater;
  double t = std::trunc(d);
  auto ti = static_cast<std::int64_t>(t);
  if (i != ti) return i <=> ti;
  // The whole parts are equal here, so the fraction decides. For 3 and 3.5, d - t is 0.5 and the
  // result is less; for -3 and -3.5 it is -0.5 and the result is greater.
  return 0.0 <=> d - t;
}

// Exact comparison of two numbers (int, bool or float); unordered with NaN.
std::partial_ordering compare_numbers(const Value& a, const Value& b) {
  if (a.is_integral() && b.is_integral()) return a.as_int() <=> b.as_int();
  if (a.is_integral()) return compare_int_float(a.as_int(), b.as_float());
  // The operands were passed in swapped order; putting 0 on the left turns less into greater and
  // back, and leaves unordered as it is.
  if (b.is_integral()) return 0 <=> compare_int_float(b.as_int(), a.as_float());
  return a.as_float() <=> b.as_float();
}

// Ranges are equal when they yield the same numbers, whatever their stop. Stops 3 and 4 with start
// 0 and step 2 both give 0, 2 and so match; with a single element the step has no effect and is
// ignored.
bool range_equals(const Range& a, const Range& b) {
  if (a.count() != b.count()) return false;
  if (a.count() == 0) return true;
  if (a.start() != b.start()) return false;
  return a.count() == 1 || a.step() == b.step();
}

// `item in view`, as CPython's views answer it: keys by lookup, items by
// lookup and then identity or == on the value, values one by one.
bool view_contains(const DictView& view, const Value& item) {
  // May be null, which the branches below treat as a view with no elements.
  const Dict* d = view.dict();
  switch (view.part()) {
    case DictView::Part::keys:
      if (!d) {
        hash(item);  // an unhashable item fails all the same
        return false;
      }
      return d->find(item) != nullptr;
    case DictView::Part::values:
      if (!d) return false;
      // Charged by slots, not by live entries, because the loop also walks over the dead ones.
      charge_work(d->slots() * ITEM_WORK);
      for (std::size_t slot = 0; slot < d->slots(); ++slot)
        if (d->live(slot) && same_or_equal(d->value(slot), item)) return true;
      return false;
    default: {
      // Anything but a pair is simply not in the view; the size test must also come before
      // items()[0] and items()[1] are read.
      if (!item.is_tuple() || item.as_tuple().items().size() != 2 || !d) return false;
      const Value* found = d->find(item.as_tuple().items()[0]);
      return found && same_or_equal(*found, item.as_tuple().items()[1]);
    }
  }
}

// Keys and items views are set-like: they compare as sets of their elements.
bool set_like(const Value& v) {
  return v.is_view() && v.as_view().part() != DictView::Part::values;
}

// Every element of view `a` is in view `b`.
bool contained_in(const DictView& a, const DictView& b) {
  const Dict* d = a.dict();
  if (!d) return true;
  // Values may themselves hold views, which leads back here through view_contains() and equals(),
  // so this recursion is counted too.
  DepthGuard guard("in comparison");
  charge_work(d->slots() * ITEM_WORK);
  for (std::size_t slot = 0; slot < d->slots(); ++slot) {
    if (!d->live(slot)) continue;
    // An items view has pairs as its elements, so key and value are wrapped in a tuple, the form
    // view_contains() looks up.
    bool found = a.part() == DictView::Part::keys
                     ? view_contains(b, d->key(slot))
                     : view_contains(b, Value::tuple({d->key(slot), d->value(slot)}));
    if (!found) return false;
  }
  return true;
}

const char* op_symbol(CompareOp op) {
  switch (op) {
    case CompareOp::lt:
      return "<";
    case CompareOp::le:
      return "<=";
    case CompareOp::gt:
      return ">";
    default:
      return ">=";
  }
}

// An unordered result makes each of the four operators false, so with a NaN both < and >= fail.
// That is why one operator must not be computed as the negation of another.
bool holds(CompareOp op, std::partial_ordering c) {
  switch (op) {
    case CompareOp::lt:
      return c < 0;
    case CompareOp::le:
      return c <= 0;
    case CompareOp::gt:
      return c > 0;
    case CompareOp::ge:
      return c >= 0;
    default:
      return false;
  }
}

// <, <=, >, >= as Python orders built-in values; sequences compare at their
// first unequal element with the same operator.
bool ordered(CompareOp op, const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return holds(op, compare_numbers(a, b));
  if (set_like(a) && set_like(b)) {
    // Subset and superset, as for sets.
    const DictView& x = a.as_view();
    const DictView& y = b.as_view();
    bool forward = op == CompareOp::lt || op == CompareOp::le;
    // The size test makes < and > strict and avoids lookups that cannot succeed: for < with two
    // views of 2 elements each it already answers false. For <= equal sizes pass, and containment
    // decides.
    if (!holds(op, x.size() <=> y.size())) return false;
    return forward ? contained_in(x, y) : contained_in(y, x);
  }
  // Numbers of mixed kinds were handled above; other mixed kinds, such as a list and a tuple, fall
  // through to the TypeError.
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case Kind::str:  // UTF-8 byte order is code point order
        charge_work(std::min(a.as_str().size(), b.as_str().size()));
        return holds(op, a.as_str() <=> b.as_str());
      case Kind::bytes:
        charge_work(std::min(a.as_bytes().size(), b.as_bytes().size()));
        return holds(op, a.as_bytes() <=> b.as_bytes());
      case Kind::list:
      case Kind::tuple: {
        DepthGuard guard("in comparison");
        const auto& x = a.sequence_items();
        const auto& y = b.sequence_items();
        // i ends as the length of the common equal prefix. [1, 2] < [1, 3] stops at i = 1 and
        // orders 2 against 3; (1, 2) < (1, 2, 3) runs out at i = 2 and compares the lengths 2 and
        // 3.
        std::size_t i = 0;
        while (i < x.size() && i < y.size() && same_or_equal(x[i], y[i])) ++i;
        charge_work(i * ITEM_WORK);
        // Only the first differing pair is ordered, so a TypeError can come from that pair but not
        // from later elements. The guard is still held, so nested sequences count towards the
        // depth limit.
        if (i < x.size() && i < y.size()) return ordered(op, x[i], y[i]);
        return holds(op, x.size() <=> y.size());
      }
      default:
        break;
    }
  }
  type_error(std::string("'") + op_symbol(op) + "' not supported between instances of '" +
             type_name_string(a) + "' and '" + type_name_string(b) + "'");
}

}  // namespace

bool truthy(const Value& v) {
  switch (v.kind()) {
    case Kind::none:
      return false;
    case Kind::boolean:
      return v.as_bool();
    case Kind::integer:
      return v.as_int() != 0;
    case Kind::floating:
      // A NaN differs from 0.0 and is therefore true, while -0.0 equals it and is false.
      return v.as_float() != 0.0;
    case Kind::str:
      return !v.as_str().empty();
    case Kind::bytes:
      return !v.as_bytes().empty();
    case Kind::list:
      return !v.as_list().items().empty();
    case Kind::tuple:
      return !v.as_tuple().items().empty();
    case Kind::dict:
      return v.as_dict().size() != 0;
    case Kind::range:
      return v.as_range().count() != 0;
    case Kind::view:
      return v.as_view().size() != 0;
    default:
      return true;
  }
}

bool identical(const Value& a, const Value& b) {
  // Kinds are compared first, so True and 1 are equal but not identical.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::none:
      return true;
    case Kind::boolean:
      return a.as_bool() == b.as_bool();
    case Kind::integer:
      return a.as_int() == b.as_int();
    case Kind::floating: {
      // Floats live inline and have no identity of their own: the same bits
      // stand for the same object (so a NaN is itself).
      double x = a.as_float(), y = b.as_float();
      // Comparing bits also keeps 0.0 and -0.0 apart, although == calls them equal.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      return a.object() == b.object();
  }
}

// The identity test matters for a NaN, which equals() reports as unequal to itself.
bool same_or_equal(const Value& a, const Value& b) { return identical(a, b) || equals(a, b); }

bool equals(const Value& a, const Value& b) {
  // Must precede the kind test below, which would make 1 and 1.0 unequal.
  if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
  // Also ends the comparison at once for a container that holds itself, when it is compared with
  // itself.
  if (a.is_heap() && a.object() == b.object()) {
    // Identity implies equality, except for a float NaN (not a heap kind).
    return true;
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::none:
      return true;
    case Kind::str:
      // Different lengths settle the answer before any work is charged; the same holds for bytes
      // below.
      if (a.as_str().size() != b.as_str().size()) return false;
      charge_work(a.as_str().size());
      return a.as_str() == b.as_str();
    case Kind::bytes:
      if (a.as_bytes().size() != b.as_bytes().size()) return false;
      charge_work(a.as_bytes().size());
      return a.as_bytes() == b.as_bytes();
    case Kind::list:
    case Kind::tuple: {
      DepthGuard guard("in comparison");
      const auto& x = a.sequence_items();
      const auto& y = b.sequence_items();
      if (x.size() != y.size()) return false;
      charge_work(x.size() * ITEM_WORK);
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (!same_or_equal(x[i], y[i])) return false;
      return x.size() == y.size();
    }
    case Kind::dict: {
      DepthGuard guard("in comparison");
      const Dict& x = a.as_dict();
      const Dict& y = b.as_dict();
      // With equal sizes, finding each key of x in y proves that the key sets match, so no second
      // pass from y to x is needed. Insertion order plays no part.
      if (x.size() != y.size()) return false;
      charge_work(x.size() * ITEM_WORK);
      for (auto& [k, v] : x.items()) {
        const Value* w = y.find(k);
        if (!w || !same_or_equal(v, *w)) return false;
      }
      return true;
    }
    case Kind::range:
      return range_equals(a.as_range(), b.as_range());
    case Kind::view:
      // Values views are equal only to themselves (handled above).
      return set_like(a) && set_like(b) && a.as_view().size() == b.as_view().size() &&
             contained_in(a.as_view(), b.as_view());
    default:
      return false;
  }
}

bool less(const Value& a, const Value& b) { return ordered(CompareOp::lt, a, b); }

// Values that equals() calls equal must hash alike, or a dict lookup would miss them. A change to
// equality of numbers, tuples or ranges therefore needs a matching change here.
std::size_t hash(const Value& v) {
  switch (v.kind()) {
    case Kind::none:
      return 0x9e3779b97f4a7c15ull;
    case Kind::boolean:
    case Kind::integer:
      return std::hash<std::int64_t>{}(v.as_int());
    case Kind::floating: {
      double d = v.as_float();
      // A whole float in the int64 range takes the path of the int it equals: 2.0 hashes as 2, and
      // -0.0 as 0. The bounds also keep the cast defined; 2.5 goes to the double hash.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
          d < 9223372036854775808.0)
        return std::hash<std::int64_t>{}(static_cast<std::int64_t>(d));
      return std::hash<double>{}(d);
    }
    case Kind::str:
      return v.str_object().hash();
    case Kind::bytes:
      charge_work(v.as_bytes().size());
      return std::hash<std::string>{}(v.as_bytes()) ^ 0x5bd1e995u;
    case Kind::tuple: {
      DepthGuard guard("while hashing");
      charge_work(v.as_tuple().items().size() * ITEM_WORK);
      std::size_t h = 0x345678;
      // Each step mixes in the running value, so the order of items counts. An unhashable item
      // raises from the nested call, which makes the whole tuple unhashable.
      for (const auto& item : v.as_tuple().items()) h = (h ^ hash(item)) * 1000003u + 0x9e3779b9u;
      return h;
    }
    case Kind::range: {
      const Range& r = v.as_range();
      std::size_t h = std::hash<std::uint64_t>{}(r.count());
      // Mirrors range_equals(): an empty range hashes by count alone, a single element adds the
      // start, and only from two elements on does the step count. Using the step earlier would
      // give equal one-element ranges different hashes.
      if (r.count() > 0) h ^= std::hash<std::int64_t>{}(r.start()) * 31;
      if (r.count() > 1) h ^= std::hash<std::int64_t>{}(r.step()) * 131;
      return h;
    }
    case Kind::view:
      // Values views compare by identity, so they hash by it too (CPython).
      if (v.as_view().part() == DictView::Part::values) return std::hash<const void*>{}(v.object());
      type_error("unhashable type: '" + type_name_string(v) + "'");
    case Kind::list:
    case Kind::dict:
      type_error("unhashable type: '" + type_name_string(v) + "'");
    default:
      return std::hash<const void*>{}(v.object());
  }
}

bool contains(const Value& container, const Value& item) {
  switch (container.kind()) {
    case Kind::str:
      if (!item.is_str())
        type_error("'in <string>' requires string as left operand, not " + type_name_string(item));
      // A step per byte, as str.find() counts.
      charge_work(container.as_str().size() * WORK_BYTES_PER_STEP);
      return text::find_substring(container.as_str(), item.as_str()) != std::string::npos;
    case Kind::bytes:
      if (item.is_integral()) {
        auto x = item.as_int();
        // The check keeps the cast below from folding 256 onto byte 0.
        if (x < 0 || x > 255) value_error("byte must be in range(0, 256)");
        charge_work(container.as_bytes().size());
        return container.as_bytes().find(static_cast<char>(x)) != std::string::npos;
      }
      if (!item.is_bytes())
        type_error("a bytes-like object is required, not '" + type_name_string(item) + "'");
      charge_work(container.as_bytes().size() * WORK_BYTES_PER_STEP);
      return text::find_substring(container.as_bytes(), item.as_bytes()) != std::string::npos;
    case Kind::list:
    case Kind::tuple: {
      const auto& items = container.sequence_items();
      // Charges the full length up front, even when the search stops at an early match.
      charge_work(items.size() * ITEM_WORK);
      for (const auto& x : items) {
        if (same_or_equal(x, item)) return true;
      }
      return false;
    }
    case Kind::dict:
      return container.as_dict().find(item) != nullptr;
    case Kind::view:
      return view_contains(container.as_view(), item);
    case Kind::range: {
      const Range& r = container.as_range();
      std::int64_t x;
      if (item.is_integral())
        x = item.as_int();
      else if (item.is_float() && std::trunc(item.as_float()) == item.as_float() &&
               std::fabs(item.as_float()) < 9.2e18)
        x = static_cast<std::int64_t>(item.as_float());
      else
        return false;
      if (r.count() == 0) return false;
      // The start is included and the stop is not, in whichever direction the range runs.
      if (r.step() > 0 ? (x < r.start() || x >= r.stop()) : (x > r.start() || x <= r.stop()))
        return false;
      // Unsigned arithmetic wraps where a signed difference of far-apart values would overflow.
      // For start 10, step -3 and x = 4, the difference wraps to -6 and is negated to 6, the step
      // becomes 3, and 6 % 3 is 0, so 4 is a member; x = 5 leaves 2 and is not.
      auto diff = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(r.start());
      auto step = static_cast<std::uint64_t>(r.step());
      if (r.step() < 0) {
        diff = 0 - diff;
        step = 0 - step;
      }
      return diff % step == 0;
    }
    default:
      break;
  }
  type_error("argument of type '" + type_name_string(container) + "' is not iterable");
}

bool compare_op(CompareOp op, const Value& a, const Value& b) {
  switch (op) {
    case CompareOp::eq:
      return equals(a, b);
    case CompareOp::ne:
      // Negating equality makes a NaN unequal to itself, as != requires.
      return !equals(a, b);
    case CompareOp::lt:
    case CompareOp::le:
    case CompareOp::gt:
    case CompareOp::ge:
      return ordered(op, a, b);
    case CompareOp::in:
      // The operands swap places: the container is on the right of `in` but comes first in
      // contains().
      return contains(b, a);
    case CompareOp::not_in:
      return !contains(b, a);
    case CompareOp::is:
    case CompareOp::is_not: {
      bool same = identical(a, b);
      return op == CompareOp::is ? same : !same;
    }
  }
  return false;
}

}  // namespace spinwatch::lang
