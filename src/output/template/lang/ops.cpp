/*
 * Implements the operators of a Python-like language on Value: arithmetic, comparison, hashing,
 * iteration, indexing, slicing and UTF-8 conversion. Each entry point dispatches on the operand
 * kinds and raises a Python-named error when no case applies. Integers stay within 64 bits, so
 * arithmetic goes through checked helpers that raise OverflowError instead of wrapping. Equality,
 * ordering and hashing are tied together: values that compare equal, such as 1, 1.0 and True, must
 * hash alike, so a change to one has to be matched in the others. Indexing and slicing first
 * reduce their arguments to in-range positions with shared helpers, then read the container.
 */
#include "output/template/lang/ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "output/template/lang/error.h"
#include "output/template/lang/heap.h"
#include "output/template/lang/registry.h"

namespace spinwatch::lang {
namespace {

// Limit on nested guarded calls: 1000 levels may be active at once and entering level 1001 raises.
// It turns endless recursion, for example comparing two distinct lists that each contain
// themselves, into a script error instead of a stack overflow.
constexpr int kMaxCompareDepth = 1000;

std::string tn(const Value& v) { return std::string(type_name(v)); }

[[noreturn]] void overflow() { raise("OverflowError", "integer overflow"); }

// RAII depth counter for recursive comparisons and hashing.
class DepthGuard {
 public:
  explicit DepthGuard(const char* what) {
    if (++depth_ > kMaxCompareDepth) {
      // A destructor does not run for an object whose constructor throws, so the increment has to
      // be undone here. Otherwise each RecursionError would leave the counter one too high.
      --depth_;
      raise("RecursionError", std::string("maximum recursion depth exceeded ") + what);
    }
  }
  ~DepthGuard() { --depth_; }

 private:
  // One counter per thread, shared by equality, ordering and hashing, so nesting across these
  // functions adds up to a single depth.
  static thread_local int depth_;
};
thread_local int DepthGuard::depth_ = 0;

// Exact three-way comparison of an int and a float (no rounding of the int).
// Returns -2 when unordered (NaN).
int compare_int_float(std::int64_t i, double d) {
  if (std::isnan(d)) return -2;
  // Both bounds are powers of two that a double holds exactly. They settle values outside the
  // int64 range, infinities included, before the cast below, which would be undefined for them.
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  // Compares whole parts first and lets the fraction break a tie. For 3 and 3.5, both whole parts
  // are 3 and the fraction 0.5 gives -1. For -3 and -3.5 the fraction is -0.5, which gives 1.
  double t = std::trunc(d);
  auto ti = static_cast<std::int64_t>(t);
  if (i < ti) return -1;
  if (i > ti) return 1;
  double frac = d - t;
  return frac > 0 ? -1 : frac < 0 ? 1 : 0;
}

// -2 when unordered.
int compare_numbers(const Value& a, const Value& b) {
  // Two integers are compared as integers, since conversion to double would make neighbouring
  // values above 2^53 look equal.
  if (a.is_integral() && b.is_integral()) {
    auto x = a.as_int(), y = b.as_int();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.is_integral()) return compare_int_float(a.as_int(), b.as_float());
  if (b.is_integral()) {
    int c = compare_int_float(b.as_int(), a.as_float());
    // The operands were swapped, so the sign is flipped back. The unordered code must pass through
    // unchanged, because 2 has no meaning to the callers.
    return c == -2 ? -2 : -c;
  }
  double x = a.as_float(), y = b.as_float();
  if (std::isnan(x) || std::isnan(y)) return -2;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Ranges are equal when they yield the same numbers, whatever their bounds. Stepping by 2 from 0
// to 3 or to 4 gives 0, 2 in both cases, so those two are equal. All empty ranges are equal, and
// the step is ignored when there is a single element.
bool range_equals(const Range& a, const Range& b) {
  if (a.size() != b.size()) return false;
  if (a.size() == 0) return true;
  if (a.start() != b.start()) return false;
  return a.size() == 1 || a.step() == b.step();
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  if (b == 0) raise("ZeroDivisionError", "integer division or modulo by zero");
  // The one quotient that does not fit: 2^63 is one more than the largest int64.
  if (a == INT64_MIN && b == -1) overflow();
  std::int64_t q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of operands with different signs is
  // lowered by one. For -7 and 2, a / b is -3 with remainder -1, and the result is -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  if (b == 0) raise("ZeroDivisionError", "integer modulo by zero");
  // Everything is divisible by -1. Returning early also avoids INT64_MIN % -1, which is undefined
  // in C++.
  if (b == -1) return 0;
  std::int64_t r = a % b;
  // Gives the remainder the sign of the divisor, in step with floor_div. For -7 and 3, a % b is
  // -1, and adding 3 gives 2.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// CPython's float divmod.
void float_divmod(double vx, double wx, double& floordiv, double& mod) {
  mod = std::fmod(vx, wx);
  double div = (vx - mod) / wx;
  if (mod != 0) {
    if ((wx < 0) != (mod < 0)) {
      mod += wx;
      div -= 1.0;
    }
  } else {
    // A zero remainder takes the sign of the divisor, so the sign rule holds for signed zeros too.
    mod = std::copysign(0.0, wx);
  }
  if (div != 0) {
    // div should be whole but may carry a rounding error. If it landed just below a whole number,
    // floor drops it by one, and the 0.5 test puts that one back.
    floordiv = std::floor(div);
    if (div - floordiv > 0.5) floordiv += 1.0;
  } else {
    floordiv = std::copysign(0.0, vx / wx);
  }
}

// Exponentiation by squaring, for exponents of zero or more; binary sends negative ones to
// float_pow. For 3 and 5 the result becomes 3, the base grows to 9 and then 81, and 3 * 81 gives
// 243.
std::int64_t int_pow(std::int64_t base, std::int64_t exp) {
  std::int64_t result = 1;
  while (exp > 0) {
    if (exp & 1) result = checked_mul(result, base);
    exp >>= 1;
    // The base is not squared after the last bit has been used. For 2 to the 32nd, the base is
    // already 2^32 at that point, and squaring it again would raise an overflow although the
    // result fits.
    if (exp > 0) base = checked_mul(base, base);
  }
  return result;
}

Value float_pow(double x, double y) {
  if (x == 0 && y < 0) raise("ZeroDivisionError", "0.0 cannot be raised to a negative power");
  // A negative base with a fractional exponent has no real result, and std::pow would return NaN.
  // Infinite operands are let through to std::pow.
  if (x < 0 && std::isfinite(x) && std::isfinite(y) && y != std::floor(y))
    raise("ValueError", "complex numbers are not supported");
  double r = std::pow(x, y);
  // An infinite result from finite operands means the true value was too large for a double.
  // Infinity that was already in an operand is passed on as a normal result.
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y))
    raise("OverflowError", "(34, 'Numerical result out of range')");
  return Value::floating(r);
}

// Never returns, which is what lets the cases of binary end in a call to it without falling into
// the next case.
[[noreturn]] void unsupported(const char* op, const Value& a, const Value& b) {
  type_error(std::string("unsupported operand type(s) for ") + op + ": '" + tn(a) + "' and '" +
             tn(b) + "'");
}

Value repeat(const Value& seq, std::int64_t n) {
  // A negative count behaves like zero and gives an empty sequence. The clamp has to come before
  // the conversion to an unsigned size.
  if (n < 0) n = 0;
  auto count = static_cast<std::size_t>(n);
  switch (seq.kind()) {
    case Kind::str:
    case Kind::bytes: {
      const std::string& s = seq.is_str() ? seq.as_str() : seq.as_bytes();
      reserve_memory(s.size(), count);
      // The loop further down doubles the filled part and trims the last copy. Repeating two bytes
      // five times grows the string through 2, 4, 8 and 10 bytes. An empty total skips both the
      // first copy and the loop.
      std::string out;
      std::size_t total = s.size() * count;
      out.reserve(total);
      // Doubling: O(log count) appends, each copying what is already there.
      if (total > 0) out += s;
      while (out.size() < total) out.append(out, 0, std::min(out.size(), total - out.size()));
      return seq.is_str() ? Value::str(std::move(out)) : Value::bytes(std::move(out));
    }
    default: {
      // Elements are copied as Values, so a repeated list refers to the same inner objects in each
      // round. Repeating a list that holds one inner list three times gives three references to
      // that inner list.
      const auto& items = seq.sequence_items();
      reserve_memory(items.size() * count == 0 ? 0 : items.size(), count * sizeof(Value));
      std::vector<Value> out;
      out.reserve(items.size() * count);
      for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), items.begin(), items.end());
      return seq.is_list() ? Value::list(std::move(out)) : Value::tuple(std::move(out));
    }
  }
}

bool is_sequence(const Value& v) {
  return v.is_str() || v.is_bytes() || v.is_list() || v.is_tuple();
}

Value concat(const Value& a, const Value& b) {
  // Both sides must be of the same kind, so a list and a tuple do not combine. The left operand
  // decides the wording of the error.
  if (a.kind() != b.kind()) {
    if (a.is_str() || a.is_list() || a.is_tuple())
      type_error("can only concatenate " + tn(a) + " (not \"" + tn(b) + "\") to " + tn(a));
    if (a.is_bytes()) type_error("can't concat " + tn(b) + " to bytes");
    unsupported("+", a, b);
  }
  if (a.is_str() || a.is_bytes()) {
    const std::string& x = a.is_str() ? a.as_str() : a.as_bytes();
    const std::string& y = b.is_str() ? b.as_str() : b.as_bytes();
    reserve_memory(x.size() + y.size());
    std::string out;
    out.reserve(x.size() + y.size());
    out += x;
    out += y;
    return a.is_str() ? Value::str(std::move(out)) : Value::bytes(std::move(out));
  }
  const auto& x = a.sequence_items();
  const auto& y = b.sequence_items();
  reserve_memory(x.size() + y.size(), sizeof(Value));
  // The result is a new object built from copies of the element Values; neither operand is
  // changed.
  std::vector<Value> out;
  out.reserve(x.size() + y.size());
  out.insert(out.end(), x.begin(), x.end());
  out.insert(out.end(), y.begin(), y.end());
  return a.is_list() ? Value::list(std::move(out)) : Value::tuple(std::move(out));
}

// ---- iterators over the built-in kinds ----

class SequenceIterator : public Iterator {
 public:
  explicit SequenceIterator(Value seq) : seq_(std::move(seq)) {}
  bool next(CallContext&, Value& out) override {
    if (!seq_.is_heap()) return false;
    const auto& items = seq_.sequence_items();
    if (pos_ >= items.size()) {
      // Dropping the sequence makes exhaustion final: the is_heap test above then fails, so the
      // iterator stays finished even if the list grows later.
      seq_ = Value();
      return false;
    }
    out = items[pos_++];
    return true;
  }
  std::string_view type_name() const override {
    return seq_.is_tuple() ? "tuple_iterator" : "list_iterator";
  }
  void clear_references() override { seq_ = Value(); }

 private:
  Value seq_;
  std::size_t pos_ = 0;
};

class StrIterator : public Iterator {
 public:
  // Yields one-character strings from UTF-8 text, with pos_ counting bytes rather than characters.
  explicit StrIterator(Value s) : s_(std::move(s)) {}
  bool next(CallContext&, Value& out) override {
    if (!s_.is_str()) return false;
    const std::string& t = s_.as_str();
    if (pos_ >= t.size()) return false;
    std::size_t start = pos_;
    // Called only to move pos_ past one character; the decoded code point is not needed, since the
    // bytes are copied out as they are.
    decode_utf8(t, pos_);
    out = Value::str(t.substr(start, pos_ - start));
    return true;
  }
  std::string_view type_name() const override { return "str_ascii_iterator"; }
  void clear_references() override { s_ = Value(); }

 private:
  Value s_;
  std::size_t pos_ = 0;
};

class BytesIterator : public Iterator {
 public:
  explicit BytesIterator(Value b) : b_(std::move(b)) {}
  bool next(CallContext&, Value& out) override {
    if (!b_.is_bytes() || pos_ >= b_.as_bytes().size()) return false;
    // The cast to unsigned char keeps bytes from 0x80 up positive, so 0xFF yields 255 and not -1.
    out = Value::integer(static_cast<unsigned char>(b_.as_bytes()[pos_++]));
    return true;
  }
  std::string_view type_name() const override { return "bytes_iterator"; }
  void clear_references() override { b_ = Value(); }

 private:
  Value b_;
  std::size_t pos_ = 0;
};

class DictIterator : public Iterator {
 public:
  // The version is read from d_, because the parameter has been moved from by then. The argument
  // must be a dict.
  explicit DictIterator(Value d) : d_(std::move(d)), version_(d_.as_dict().version()) {}
  bool next(CallContext&, Value& out) override {
    if (!d_.is_dict()) return false;
    const Dict& d = d_.as_dict();
    // The version is compared before any slot is touched, since pos_ may mean nothing after the
    // dict has changed. The reference is dropped before raising, so a further call reports the end
    // instead of raising again.
    if (d.version() != version_) {
      d_ = Value();
      raise("RuntimeError", "dictionary changed size during iteration");
    }
    while (pos_ < d.slots() && !d.live(pos_)) ++pos_;
    // The loop above skips slots that are not live, so this test covers both an empty dict and one
    // whose remaining slots are all dead.
    if (pos_ >= d.slots()) return false;
    out = d.key(pos_++);
    return true;
  }
  std::string_view type_name() const override { return "dict_keyiterator"; }
  void clear_references() override { d_ = Value(); }

 private:
  // Must stay declared before version_: members are initialized in declaration order, and version_
  // is computed from d_.
  Value d_;
  std::uint64_t version_;
  std::size_t pos_ = 0;
};

class RangeIterator : public Iterator {
 public:
  explicit RangeIterator(const Range& r) : next_(r.start()), step_(r.step()), left_(r.size()) {}
  bool next(CallContext&, Value& out) override {
    if (left_ <= 0) return false;
    out = Value::integer(next_);
    // The position advances only if another element follows. Stepping past the last one could
    // overflow int64 for a range that ends near the limit.
    if (--left_ > 0) next_ += step_;
    return true;
  }
  std::string_view type_name() const override { return "range_iterator"; }

 private:
  // Iteration is driven by the number of elements left, so next needs no comparison with a stop
  // value and works the same for both step directions.
  std::int64_t next_, step_, left_;
};

}  // namespace

// ---- arithmetic helpers ----

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // The builtin returns true when the exact sum does not fit in r, so a wrapped value is never
  // returned.
  if (__builtin_add_overflow(a, b, &r)) overflow();
  return r;
}
std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) overflow();
  return r;
}
std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) overflow();
  return r;
}

// ---- truth, equality, order, hash ----

bool truthy(const Value& v) {
  switch (v.kind()) {
    case Kind::none: return false;
    case Kind::boolean: return v.as_bool();
    case Kind::integer: return v.as_int() != 0;
    case Kind::floating: return v.as_float() != 0.0;
    case Kind::str: return !v.as_str().empty();
    case Kind::bytes: return !v.as_bytes().empty();
    case Kind::list: return !v.as_list().items().empty();
    case Kind::tuple: return !v.as_tuple().items().empty();
    case Kind::dict: return v.as_dict().size() != 0;
    case Kind::range: return v.as_range().size() != 0;
    default: return true;
  }
}

bool equals(const Value& a, const Value& b) {
  // Numbers are handled before the kinds are compared, which lets 1, 1.0 and True be equal across
  // kinds. NaN gives -2 here and so equals nothing, itself included.
  if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
  // Besides saving time, this lets a container that holds itself be compared with itself without
  // recursing.
  if (a.is_heap() && a.object() == b.object()) {
    // Identity implies equality, except for a float NaN (not a heap kind).
    return true;
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::none: return true;
    case Kind::str: return a.as_str() == b.as_str();
    case Kind::bytes: return a.as_bytes() == b.as_bytes();
    case Kind::list:
    case Kind::tuple: {
      // Taken only for containers, after the cheap cases, because only they recurse into equals.
      DepthGuard guard("in comparison");
      const auto& x = a.sequence_items();
      const auto& y = b.sequence_items();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (!equals(x[i], y[i])) return false;
      return x.size() == y.size();
    }
    case Kind::dict: {
      DepthGuard guard("in comparison");
      const Dict& x = a.as_dict();
      const Dict& y = b.as_dict();
      // With equal sizes, finding each key of x in y proves that the key sets match, so y needs no
      // second pass. The order of the entries has no influence.
      if (x.size() != y.size()) return false;
      for (auto& [k, v] : x.items()) {
        const Value* w = y.find(k);
        if (!w || !equals(v, *w)) return false;
      }
      return true;
    }
    // Kinds not listed here are equal only by identity, which was decided above.
    case Kind::range: return range_equals(a.as_range(), b.as_range());
    default: return false;
  }
}

namespace {

// Expects one of the four ordering operators, as the default case stands for >=.
const char* op_symbol(CompareOp op) {
  switch (op) {
    case CompareOp::lt: return "<";
    case CompareOp::le: return "<=";
    case CompareOp::gt: return ">";
    default: return ">=";
  }
}

// Turns a three-way result into the answer for one operator. The unordered code -2 matches no
// case, so each ordering comparison with NaN is false. This is also why callers must pass exactly
// -1, 0 or 1 for ordered values.
bool holds(CompareOp op, int c) {
  switch (op) {
    case CompareOp::lt: return c == -1;
    case CompareOp::le: return c == -1 || c == 0;
    case CompareOp::gt: return c == 1;
    case CompareOp::ge: return c == 1 || c == 0;
    default: return false;
  }
}

// <, <=, >, >= as Python orders built-in values; sequences compare at their
// first unequal element with the same operator.
bool ordered(CompareOp op, const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return holds(op, compare_numbers(a, b));
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case Kind::str:  // UTF-8 byte order is code point order
        // std::string::compare may return any negative or positive number, so its sign is reduced
        // to the codes that holds tests for.
        return holds(op, a.as_str().compare(b.as_str()) < 0 ? -1 : a.as_str() == b.as_str() ? 0 : 1);
      case Kind::bytes:
        return holds(op, a.as_bytes().compare(b.as_bytes()) < 0 ? -1 : a.as_bytes() == b.as_bytes() ? 0 : 1);
      case Kind::list:
      case Kind::tuple: {
        DepthGuard guard("in comparison");
        const auto& x = a.sequence_items();
        const auto& y = b.sequence_items();
        std::size_t i = 0;
        while (i < x.size() && i < y.size() && equals(x[i], y[i])) ++i;
        // The first differing pair decides: for [1, 2] < [1, 3] the scan stops at index 1 and the
        // answer is 2 < 3. Elements of kinds that have no order raise here, though equal ones
        // before them were skipped without trouble.
        if (i < x.size() && i < y.size()) return ordered(op, x[i], y[i]);
        // One sequence is a prefix of the other, so the shorter one is smaller: [1] sorts before
        // [1, 0].
        return holds(op, x.size() < y.size() ? -1 : x.size() == y.size() ? 0 : 1);
      }
      default: break;
    }
  }
  // Reached by mixed kinds that are not both numbers, and by kinds without an order, so None <
  // None raises as well.
  type_error(std::string("'") + op_symbol(op) + "' not supported between instances of '" + tn(a) +
             "' and '" + tn(b) + "'");
}

}  // namespace

bool less(const Value& a, const Value& b) { return ordered(CompareOp::lt, a, b); }

// Zero means that neither value is less than the other. That includes a NaN operand, so it is
// weaker than equals.
int compare(const Value& a, const Value& b) {
  if (less(a, b)) return -1;
  if (less(b, a)) return 1;
  return 0;
}

// Must give equal values equal hashes, following the rules of equals. Kinds that reach the default
// case are hashed by object address, which fits their equality by identity.
std::size_t hash(const Value& v) {
  switch (v.kind()) {
    case Kind::none: return 0x9e3779b97f4a7c15ull;
    case Kind::boolean:
    case Kind::integer: return std::hash<std::int64_t>{}(v.as_int());
    case Kind::floating: {
      double d = v.as_float();
      // A whole float within int64 range is hashed as that integer, so that 2.0 and 2 find the
      // same dict entry. Negative zero becomes integer 0 on the way. The range test keeps the cast
      // defined.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
          d < 9223372036854775808.0)
        return std::hash<std::int64_t>{}(static_cast<std::int64_t>(d));
      return std::hash<double>{}(d);
    }
    case Kind::str: return std::hash<std::string>{}(v.as_str());
    case Kind::bytes: return std::hash<std::string>{}(v.as_bytes()) ^ 0x5bd1e995u;
    case Kind::tuple: {
      DepthGuard guard("while hashing");
      std::size_t h = 0x345678;
      // Mixing is order dependent, so (1, 2) and (2, 1) normally differ. A list or dict inside the
      // tuple raises through the recursive call.
      for (const auto& item : v.as_tuple().items()) h = (h ^ hash(item)) * 1000003u + 0x9e3779b9u;
      return h;
    }
    case Kind::range: {
      const Range& r = v.as_range();
      std::size_t h = std::hash<std::int64_t>{}(r.size());
      // Start and step enter only when range_equals looks at them: neither for an empty range,
      // only the start for a single element.
      if (r.size() > 0) h ^= std::hash<std::int64_t>{}(r.start()) * 31;
      if (r.size() > 1) h ^= std::hash<std::int64_t>{}(r.step()) * 131;
      return h;
    }
    case Kind::list:
    case Kind::dict: type_error("unhashable type: '" + tn(v) + "'");
    default: return std::hash<const void*>{}(v.object());
  }
}

// ---- operators ----

Value binary(BinaryOp op, const Value& a, const Value& b) {
  // Booleans count as integers, so True + True is 2. The integer test comes first in each case,
  // because nums is also true for two integers and would lose precision.
  bool ints = a.is_integral() && b.is_integral();
  bool nums = a.is_number() && b.is_number();
  switch (op) {
    case BinaryOp::add:
      if (ints) return Value::integer(checked_add(a.as_int(), b.as_int()));
      if (nums) return Value::floating(a.as_float() + b.as_float());
      if (is_sequence(a)) return concat(a, b);
      unsupported("+", a, b);
    case BinaryOp::sub:
      if (ints) return Value::integer(checked_sub(a.as_int(), b.as_int()));
      if (nums) return Value::floating(a.as_float() - b.as_float());
      unsupported("-", a, b);
    case BinaryOp::mul:
      if (ints) return Value::integer(checked_mul(a.as_int(), b.as_int()));
      if (nums) return Value::floating(a.as_float() * b.as_float());
      // The count may stand on either side: 3 * "ab" and "ab" * 3 both end up in repeat.
      if (is_sequence(a) && b.is_integral()) return repeat(a, b.as_int());
      if (is_sequence(b) && a.is_integral()) return repeat(b, a.as_int());
      if (is_sequence(a) || is_sequence(b))
        type_error("can't multiply sequence by non-int of type '" +
                   tn(is_sequence(a) ? b : a) + "'");
      unsupported("*", a, b);
    case BinaryOp::truediv:
      if (nums) {
        // Two integers also divide as doubles, so 7 / 2 is 3.5. Zero has to be caught here,
        // because the C++ division would return infinity or NaN.
        if (b.as_float() == 0.0)
          raise("ZeroDivisionError", ints ? "division by zero" : "float division by zero");
        return Value::floating(a.as_float() / b.as_float());
      }
      unsupported("/", a, b);
    case BinaryOp::floordiv:
      if (ints) return Value::integer(floor_div(a.as_int(), b.as_int()));
      if (nums) {
        if (b.as_float() == 0.0) raise("ZeroDivisionError", "float floor division by zero");
        double q, m;
        float_divmod(a.as_float(), b.as_float(), q, m);
        return Value::floating(q);
      }
      unsupported("//", a, b);
    case BinaryOp::mod:
      // A string on the left means formatting whatever the right operand is, so this comes before
      // the numeric tests. The formatter is looked up in the registry and may not be set.
      if (a.is_str()) {
        const auto& format = registry().percent_format();
        if (!format) type_error("str % is not available");
        return format(a, b);
      }
      if (ints) return Value::integer(floor_mod(a.as_int(), b.as_int()));
      if (nums) {
        if (b.as_float() == 0.0) raise("ZeroDivisionError", "float modulo");
        double q, m;
        float_divmod(a.as_float(), b.as_float(), q, m);
        return Value::floating(m);
      }
      unsupported("%", a, b);
    case BinaryOp::pow:
      if (ints) {
        // A negative exponent leaves the integers: 2 ** -1 is computed by float_pow and gives 0.5.
        if (b.as_int() < 0) {
          if (a.as_int() == 0)
            raise("ZeroDivisionError", "0.0 cannot be raised to a negative power");
          return float_pow(a.as_float(), b.as_float());
        }
        return Value::integer(int_pow(a.as_int(), b.as_int()));
      }
      if (nums) return float_pow(a.as_float(), b.as_float());
      unsupported("** or pow()", a, b);
    case BinaryOp::lshift:
    case BinaryOp::rshift: {
      if (!ints) unsupported(op == BinaryOp::lshift ? "<<" : ">>", a, b);
      std::int64_t x = a.as_int(), n = b.as_int();
      if (n < 0) value_error("negative shift count");
      // Shifting a 64-bit value by 64 or more is undefined in C++, so large counts return what is
      // left after all value bits are gone: 0, or -1 for a negative number.
      if (op == BinaryOp::rshift) return Value::integer(n >= 63 ? (x < 0 ? -1 : 0) : x >> n);
      // Zero is returned before the count is limited, so 0 << 1000 is 0 while 1 << 63 raises.
      if (x == 0) return Value::integer(0);
      if (n >= 63) overflow();
      // The shift is done unsigned and then undone to see whether bits were lost. For 2 << 62 the
      // result turns into INT64_MIN, shifting back gives -2 instead of 2, and the overflow is
      // reported.
      std::int64_t r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << n);
      if ((r >> n) != x) overflow();
      return Value::integer(r);
    }
    case BinaryOp::bit_and:
    case BinaryOp::bit_or:
    case BinaryOp::bit_xor: {
      if (!ints) unsupported(op == BinaryOp::bit_and ? "&" : op == BinaryOp::bit_or ? "|" : "^", a, b);
      std::int64_t x = a.as_int(), y = b.as_int();
      std::int64_t r = op == BinaryOp::bit_and ? (x & y) : op == BinaryOp::bit_or ? (x | y) : (x ^ y);
      // Two booleans stay boolean, so True & False is False; one boolean with an integer gives an
      // integer.
      if (a.is_bool() && b.is_bool()) return Value::boolean(r != 0);
      return Value::integer(r);
    }
  }
  unsupported("?", a, b);
}

bool contains(const Value& container, const Value& item) {
  switch (container.kind()) {
    case Kind::str:
      if (!item.is_str())
        type_error("'in <string>' requires string as left operand, not " + tn(item));
      // A substring search, so the empty string is found in any string.
      return container.as_str().find(item.as_str()) != std::string::npos;
    case Kind::bytes:
      // An integer looks for one byte, while bytes look for a contiguous run. The range test keeps
      // the cast to char from folding 256 onto 0.
      if (item.is_integral()) {
        auto x = item.as_int();
        if (x < 0 || x > 255) value_error("byte must be in range(0, 256)");
        return container.as_bytes().find(static_cast<char>(x)) != std::string::npos;
      }
      if (!item.is_bytes()) type_error("a bytes-like object is required, not '" + tn(item) + "'");
      return container.as_bytes().find(item.as_bytes()) != std::string::npos;
    case Kind::list:
    case Kind::tuple:
      for (const auto& x : container.sequence_items()) {
        if (x.is_heap() && x.object() == item.object()) return true;
        if (equals(x, item)) return true;
      }
      return false;
    case Kind::dict: return container.as_dict().find(item) != nullptr;
    case Kind::range: {
      const Range& r = container.as_range();
      std::int64_t x;
      // Only whole numbers can be members. NaN fails the trunc comparison and infinities fail the
      // limit, which lies below 2^63 and so keeps the cast in range.
      if (item.is_integral()) x = item.as_int();
      else if (item.is_float() && std::trunc(item.as_float()) == item.as_float() &&
               std::fabs(item.as_float()) < 9.2e18)
        x = static_cast<std::int64_t>(item.as_float());
      else return false;
      if (r.size() == 0) return false;
      // The start is inclusive and the stop exclusive, so the comparisons change sides with the
      // direction of the step.
      if (r.step() > 0 ? (x < r.start() || x >= r.stop()) : (x > r.start() || x <= r.stop()))
        return false;
      // Membership is computed without walking the range. Unsigned subtraction avoids overflow
      // when start and x are far apart, and for descending ranges both numbers are negated.
      // Counting from 10 to 0 by -3, x = 4 gives diff 6 and step 3, so it is a member; x = 5 gives
      // 5 % 3 = 2 and is not.
      auto diff = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(r.start());
      auto step = static_cast<std::uint64_t>(r.step());
      if (r.step() < 0) {
        diff = 0 - diff;
        step = 0 - step;
      }
      return diff % step == 0;
    }
    default: break;
  }
  type_error("argument of type '" + tn(container) + "' is not iterable");
}

bool compare_op(CompareOp op, const Value& a, const Value& b) {
  switch (op) {
    case CompareOp::eq: return equals(a, b);
    case CompareOp::ne: return !equals(a, b);
    case CompareOp::lt:
    case CompareOp::le:
    case CompareOp::gt:
    case CompareOp::ge: return ordered(op, a, b);
    // The operands swap: in the source the item stands on the left and the container on the right.
    case CompareOp::in: return contains(b, a);
    case CompareOp::not_in: return !contains(b, a);
    case CompareOp::is:
    case CompareOp::is_not: {
      bool same;
      // Unlike equality, identity never crosses kinds, so 1 is True is false. Integers and
      // booleans have no object to compare, so their values stand in for it.
      if (a.kind() != b.kind()) same = false;
      else if (a.is_heap()) same = a.object() == b.object();
      else if (a.is_none()) same = true;
      else if (a.is_bool()) same = a.as_bool() == b.as_bool();
      else if (a.is_int()) same = a.as_int() == b.as_int();
      else same = std::memcmp(&a, &b, sizeof(Value)) == 0;
      return op == CompareOp::is ? same : !same;
    }
  }
  return false;
}

Value negate(const Value& v) {
  if (v.is_integral()) {
    // The negative of INT64_MIN is 2^63, which does not fit.
    if (v.as_int() == INT64_MIN) overflow();
    return Value::integer(-v.as_int());
  }
  if (v.is_float()) return Value::floating(-v.as_float());
  type_error("bad operand type for unary -: '" + tn(v) + "'");
}

Value positive(const Value& v) {
  // Rebuilding the value turns a boolean into an integer, so +True is 1.
  if (v.is_integral()) return Value::integer(v.as_int());
  if (v.is_float()) return v;
  type_error("bad operand type for unary +: '" + tn(v) + "'");
}

Value invert(const Value& v) {
  if (v.is_integral()) return Value::integer(~v.as_int());
  type_error("bad operand type for unary ~: '" + tn(v) + "'");
}

// ---- iteration and length ----

Ref<Iterator> iterate(const Value& v) {
  switch (v.kind()) {
    case Kind::list:
    case Kind::tuple: return make<SequenceIterator>(v);
    case Kind::str: return make<StrIterator>(v);
    case Kind::bytes: return make<BytesIterator>(v);
    case Kind::dict: return make<DictIterator>(v);
    case Kind::range: return make<RangeIterator>(v.as_range());
    // An iterator is its own iterator. A loop over a partly used one continues where it stopped,
    // and all holders share the position.
    case Kind::iterator: return Ref<Iterator>(&v.as_iterator());
    default: type_error("'" + tn(v) + "' object is not iterable");
  }
}

// Collects all elements into a new vector. Lists, tuples and ranges have a known size, so memory
// and steps are accounted for in one go before anything is copied; other kinds go through iterate
// and pay as they run.
std::vector<Value> to_vector(CallContext& ctx, const Value& v) {
  std::vector<Value> out;
  if (v.is_list() || v.is_tuple()) {
    const auto& items = v.sequence_items();
    reserve_memory(items.size(), sizeof(Value));
    ctx.step(static_cast<std::int64_t>(items.size()));
    out = items;
    return out;
  }
  if (v.is_range()) {
    const Range& r = v.as_range();
    reserve_memory(static_cast<std::size_t>(r.size()), sizeof(Value));
    ctx.step(r.size());
    out.reserve(static_cast<std::size_t>(r.size()));
    for (std::int64_t i = 0; i < r.size(); ++i) out.push_back(Value::integer(r.at(i)));
    return out;
  }
  Ref<Iterator> it = iterate(v);
  Value x;
  while (it->next(ctx, x)) {
    ctx.step();
    // Runs just before push_back would have to grow the vector. Each item is counted as two
    // Values, to allow for a capacity that doubles. The final size is unknown here, so it cannot
    // be reserved up front.
    if (out.size() == out.capacity()) reserve_memory(out.size() + 1, 2 * sizeof(Value));
    out.push_back(std::move(x));
  }
  return out;
}

std::int64_t length(const Value& v) {
  switch (v.kind()) {
    // Uses the length of the Str object, the same one that subscript and slice take as their
    // bound, and not the byte size of as_str().
    case Kind::str: return static_cast<std::int64_t>(v.str_object().length());
    case Kind::bytes: return static_cast<std::int64_t>(v.as_bytes().size());
    case Kind::list:
    case Kind::tuple: return static_cast<std::int64_t>(v.sequence_items().size());
    case Kind::dict: return static_cast<std::int64_t>(v.as_dict().size());
    case Kind::range: return v.as_range().size();
    default: type_error("object of type '" + tn(v) + "' has no len()");
  }
}

// ---- indexing ----

std::int64_t index_value(const Value& v, const std::string& what) {
  // Booleans pass as integers, so True selects element 1.
  if (v.is_integral()) return v.as_int();
  type_error(what + " indices must be integers or slices, not " + tn(v));
}

// Maps a negative index to one counted from the end and checks the range. With length 5, -1
// becomes 4, while -6 becomes -1 and raises. The addition cannot overflow, because a negative
// index meets a length of zero or more. An empty what gives the message without a prefix.
std::int64_t normalize_index(std::int64_t index, std::int64_t length, const char* what) {
  if (index < 0) index += length;
  if (index < 0 || index >= length)
    raise("IndexError", *what ? std::string(what) + " index out of range" : "index out of range");
  return index;
}

Value subscript(const Value& c, const Value& index) {
  switch (c.kind()) {
    case Kind::list:
    case Kind::tuple: {
      const auto& items = c.sequence_items();
      auto i = normalize_index(index_value(index, tn(c)), static_cast<std::int64_t>(items.size()),
                               c.is_list() ? "list" : "tuple");
      return items[static_cast<std::size_t>(i)];
    }
    case Kind::str: {
      if (!index.is_integral())
        type_error("string indices must be integers, not '" + tn(index) + "'");
      const Str& s = c.str_object();
      auto i = normalize_index(index.as_int(), static_cast<std::int64_t>(s.length()), "string");
      auto u = static_cast<std::size_t>(i);
      // Str::substr takes a begin and an end position, not a begin and a count, so u + 1 selects a
      // single character.
      return Value::str(std::string(s.substr(u, u + 1)));
    }
    case Kind::bytes: {
      const std::string& b = c.as_bytes();
      auto i = normalize_index(index_value(index, "byte"), static_cast<std::int64_t>(b.size()), "");
      return Value::integer(static_cast<unsigned char>(b[static_cast<std::size_t>(i)]));
    }
    case Kind::range: {
      const Range& r = c.as_range();
      auto i = normalize_index(index_value(index, "range"), r.size(), "range object");
      return Value::integer(r.at(i));
    }
    case Kind::dict: {
      const Value* v = c.as_dict().find(index);
      // A missing key raises with its repr as the message, so a string key appears quoted.
      if (!v) raise("KeyError", repr(index));
      return *v;
    }
    default: type_error("'" + tn(c) + "' object is not subscriptable");
  }
}

// Resolves the three slice arguments against a length and returns how many elements are selected,
// with first and stride as outputs. Element i is at first + i * stride for i below the count. For
// length 5 and [1:10:2], the stop is cut to 5 and the count is (4 - 1) / 2 + 1 = 2, so indices 1
// and 3 are read. With a count of zero, first may lie outside the container.
std::int64_t slice_indices(std::int64_t length, const Value& start_v, const Value& stop_v,
                           const Value& step_v, std::int64_t& first, std::int64_t& stride) {
  auto bound = [](const Value& v) {
    if (!v.is_integral())
      type_error("slice indices must be integers or None or have an __index__ method");
    return v.as_int();
  };
  std::int64_t step = step_v.is_none() ? 1 : bound(step_v);
  if (step == 0) value_error("slice step cannot be zero");
  // Keeps -step representable further down; negating INT64_MIN would overflow.
  if (step < -INT64_MAX) step = -INT64_MAX;
  std::int64_t start, stop;
  if (start_v.is_none()) start = step < 0 ? length - 1 : 0;
  else {
    start = bound(start_v);
    if (start < 0) {
      // A start before the beginning is clamped by direction. With length 5 and start -9, a
      // forward slice begins at 0, while a backward one gets -1 and selects nothing.
      start = start < -length ? (step < 0 ? -1 : 0) : start + length;
    } else if (start >= length) {
      start = step < 0 ? length - 1 : length;
    }
  }
  // For a backward slice the default stop is -1, the position before the first element. A -1
  // written by the script means the last element instead, as the length is added to it below, so
  // None has to be told apart first.
  if (stop_v.is_none()) stop = step < 0 ? -1 : length;
  else {
    stop = bound(stop_v);
    if (stop < 0) {
      stop = stop < -length ? (step < 0 ? -1 : 0) : stop + length;
    } else if (stop >= length) {
      stop = step < 0 ? length - 1 : length;
    }
  }
  first = start;
  stride = step;
  // Both branches round the distance up to whole steps by subtracting one, dividing and adding
  // one. Reversing 5 elements has start 4 and stop -1, a distance of 5 and a count of 5.
  if (step < 0) {
    if (stop < start)
      return static_cast<std::int64_t>((static_cast<std::uint64_t>(start - stop) - 1) /
                                           static_cast<std::uint64_t>(-step) + 1);
    return 0;
  }
  if (start < stop)
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(stop - start) - 1) /
                                         static_cast<std::uint64_t>(step) + 1);
  return 0;
}

Value slice(const Value& c, const Value& start, const Value& stop, const Value& step) {
  std::int64_t first, stride;
  switch (c.kind()) {
    case Kind::str: {
      const Str& s = c.str_object();
      auto n = slice_indices(static_cast<std::int64_t>(s.length()), start, stop, step, first, stride);
      if (stride == 1) {
        // With stride 1, first lies between 0 and the length even for an empty slice, so the
        // conversion cannot wrap and an empty slice asks for the span from b to b.
        auto b = static_cast<std::size_t>(first);
        return Value::str(std::string(s.substr(b, b + static_cast<std::size_t>(n))));
      }
      std::string out;
      for (std::int64_t i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(first + i * stride);
        out += s.substr(k, k + 1);
      }
      return Value::str(std::move(out));
    }
    case Kind::bytes: {
      const std::string& b = c.as_bytes();
      auto n = slice_indices(static_cast<std::int64_t>(b.size()), start, stop, step, first, stride);
      std::string out;
      out.reserve(static_cast<std::size_t>(n));
      // The count from slice_indices keeps each position in bounds, so the loop needs no check of
      // its own.
      for (std::int64_t i = 0; i < n; ++i) out += b[static_cast<std::size_t>(first + i * stride)];
      return Value::bytes(std::move(out));
    }
    case Kind::list:
    case Kind::tuple: {
      const auto& items = c.sequence_items();
      auto n = slice_indices(static_cast<std::int64_t>(items.size()), start, stop, step, first, stride);
      reserve_memory(static_cast<std::size_t>(n), sizeof(Value));
      std::vector<Value> out;
      out.reserve(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) out.push_back(items[static_cast<std::size_t>(first + i * stride)]);
      return c.is_list() ? Value::list(std::move(out)) : Value::tuple(std::move(out));
    }
    case Kind::range: {
      const Range& r = c.as_range();
      auto n = slice_indices(r.size(), start, stop, step, first, stride);
      // A slice of a range is again a range, with the two steps multiplied. Taking [1:4:2] from 0,
      // 2, 4, 6, 8 gives start 2, step 4 and stop 6 + 4 = 10, which yields 2 and 6.
      std::int64_t new_step = checked_mul(r.step(), stride);
      std::int64_t new_start = n > 0 ? r.at(first) : (first >= 0 && first < r.size() ? r.at(first) : r.start() + first * r.step());
      // Equal start and stop make the result empty whatever the step is.
      if (n == 0) return Value::range(new_start, new_start, new_step);
      std::int64_t new_stop = checked_add(r.at(first + (n - 1) * stride), new_step);
      return Value::range(new_start, new_stop, new_step);
    }
    // For a dict the slice would be a key, so the error speaks of hashing and not of subscripting.
    case Kind::dict: type_error("unhashable type: 'slice'");
    default:
      type_error("'" + tn(c) + "' object is not subscriptable");
  }
}

// Changes the object that c refers to, so other references to the same list or dict see the new
// value. A list index must already exist, as assignment never appends, while a dict takes new
// keys.
void store_item(const Value& c, const Value& index, Value value) {
  switch (c.kind()) {
    case Kind::list: {
      auto& items = c.as_list().items();
      auto i = normalize_index(index_value(index, "list"), static_cast<std::int64_t>(items.size()),
                               "list assignment");
      items[static_cast<std::size_t>(i)] = std::move(value);
      return;
    }
    case Kind::dict: c.as_dict().set(index, std::move(value)); return;
    default: type_error("'" + tn(c) + "' object does not support item assignment");
  }
}

void delete_item(const Value& c, const Value& index) {
  switch (c.kind()) {
    case Kind::list: {
      auto& items = c.as_list().items();
      auto i = normalize_index(index_value(index, "list"), static_cast<std::int64_t>(items.size()),
                               "list assignment");
      // Later elements move down by one, so positions held elsewhere, such as in a running
      // SequenceIterator, then point one element further on.
      items.erase(items.begin() + i);
      return;
    }
    case Kind::dict:
      if (!c.as_dict().erase(index)) raise("KeyError", repr(index));
      return;
    default: type_error("'" + tn(c) + "' object doesn't support item deletion");
  }
}

// ---- UTF-8 ----

std::uint32_t decode_utf8(const std::string& s, std::size_t& pos) {
  auto c = static_cast<unsigned char>(s[pos++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  // The shifted mask strips the length marker from the lead byte: five payload bits remain for a
  // two-byte form, four for three bytes and three for four bytes.
  std::uint32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra && pos < s.size(); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
  return cp;
}

// The inverse of decode_utf8, choosing the shortest form that holds the code point. 0x20AC falls
// in the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 with `reason` set.
std::size_t utf8_sequence(std::string_view d, std::size_t i, const char*& reason, std::size_t& bad_end) {
  auto c = static_cast<unsigned char>(d[i]);
  // An exclusive end for the faulty bytes, covering just the start byte unless a later check
  // extends it.
  bad_end = i + 1;
  if (c < 0x80) return 1;
  std::size_t need;
  // Limits for the second byte, which some start bytes narrow: E0 and F0 rule out overlong forms,
  // ED rules out surrogates and F4 rules out values above 0x10FFFF. Later bytes use the full range
  // from 80 to BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) { need = 2; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) { need = 2; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) { need = 3; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) { need = 3; hi = 0x8F; }
  else {
    reason = "invalid start byte";
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= d.size()) {
      reason = "unexpected end of data";
      bad_end = d.size();
      return 0;
    }
    auto x = static_cast<unsigned char>(d[i + k]);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) {
      reason = "invalid continuation byte";
      // The byte that broke the sequence is left out, since it may itself begin a valid character.
      bad_end = i + k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

// Walks the data with the same sequence check as decode_utf8_strict, so both accept exactly the
// same input. Empty input is valid.
bool valid_utf8(std::string_view d) {
  const char* reason = nullptr;
  std::size_t bad_end;
  for (std::size_t i = 0; i < d.size();) {
    std::size_t n = utf8_sequence(d, i, reason, bad_end);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Validates and returns an unchanged copy, as strings are kept in UTF-8. The first bad sequence
// raises. A lone E2 82 at the end of two-byte input has bad_end 2 and is reported as positions
// 0-1, while a single bad byte is shown with its value.
std::string decode_utf8_strict(std::string_view d) {
  const char* reason = nullptr;
  std::size_t bad_end;
  for (std::size_t i = 0; i < d.size();) {
    std::size_t n = utf8_sequence(d, i, reason, bad_end);
    if (n == 0) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(d[i]));
      std::string where = bad_end > i + 1
                              ? "bytes in position " + std::to_string(i) + "-" + std::to_string(bad_end - 1)
                              : "byte " + std::string(buf) + " in position " + std::to_string(i);
      raise("UnicodeDecodeError", "'utf-8' codec can't decode " + where + ": " + reason);
    }
    i += n;
  }
  return std::string(d);
}

}  // namespace spinwatch::lang
