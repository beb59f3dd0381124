// Arithmetic and bitwise operators with 64-bit overflow checks.

#include "lang/arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/objects.h"
#include "lang/registry.h"
#include "lang/whole_power.h"

namespace spinwatch::lang {

namespace {

[[noreturn]] void overflow() { raise(ErrorKind::overflow_error, "integer overflow"); }

// C++ division truncates toward zero, Python's rounds down. With a remainder and operands of
// unlike sign the quotient is one too high: -7 / 2 gives -3 with remainder -1, so the result is
// -4.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  if (b == 0) raise(ErrorKind::zero_division_error, "integer division or modulo by zero");
  // The quotient would be 2^63, one past the range, and the division itself would be undefined.
  if (a == INT64_MIN && b == -1) overflow();
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  if (b == 0) raise(ErrorKind::zero_division_error, "integer modulo by zero");
  // Any integer is a multiple of -1, and INT64_MIN % -1 is undefined in C++, so the answer is
  // given without dividing.
  if (b == -1) return 0;
  std::int64_t r = a % b;
  // Moves the remainder to the divisor's sign: -7 mod 2 goes from -1 to 1, and 7 mod -2 from 1 to
  // -1. This matches floor_div(), so that q * b + r == a holds.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// CPython's float divmod.
void float_divmod(double vx, double wx, double& floordiv, double& mod) {
  // The caller must have ruled out a zero `wx`. fmod's remainder takes the sign of `vx`; for -7.0
  // and 2.0 it is -1.0 and `div` is -3.0, which the sign correction turns into 1.0 and -4.0.
  mod = std::fmod(vx, wx);
  double div = (vx - mod) / wx;
  if (mod != 0) {
    if ((wx < 0) != (mod < 0)) {
      mod += wx;
      div -= 1.0;
    }
  } else {
    // A zero remainder still carries the divisor's sign, so -4.0 % 2.0 is 0.0 and not -0.0.
    mod = std::copysign(0.0, wx);
  }
  if (div != 0) {
    floordiv = std::floor(div);
    // `div` should be whole but may be slightly off after rounding; this picks the nearest whole
    // number where floor alone could land one too low.
    if (div - floordiv > 0.5) floordiv += 1.0;
  } else {
    floordiv = std::copysign(0.0, vx / wx);
  }
}

// Squares the base once per bit of the exponent and multiplies in the squares whose bit is set: 3
// ** 5 takes 3, skips 9 and takes 81, giving 243. `exp` must not be negative; an exponent of 0
// gives 1, also for base 0.
std::int64_t int_pow(std::int64_t base, std::int64_t exp) {
  std::int64_t result = 1;
  while (exp > 0) {
    if (exp & 1) result = checked_mul(result, base);
    exp >>= 1;
    // Squares only while bits remain. Otherwise 2^40 to the power 1 would raise an overflow for a
    // square that is not needed. A square that is made is used by a later multiplication, so an
    // overflow here means that the result does not fit either.
    if (exp > 0) base = checked_mul(base, base);
  }
  return result;
}

Value float_pow(double x, double y) {
  if (x == 0 && y < 0)
    raise(ErrorKind::zero_division_error, "0.0 cannot be raised to a negative power");
  if (x < 0 && std::isfinite(x) && std::isfinite(y) && y != std::floor(y))
    raise(ErrorKind::value_error, "complex numbers are not supported");
#if defined(__GLIBC__)
  double r = std::pow(x, y);  // the pow CPython uses on Linux: its results to the last bit
#else
  // Other C libraries' pow can be an ulp off where a whole power is exact
  // enough to round correctly (0.1 ** 5 on Windows).
  double r = whole_power(x, y).value_or(std::pow(x, y));
#endif
  // Only an infinity that came from finite operands is an overflow; an infinite operand may give
  // an infinite result.
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y))
    raise(ErrorKind::overflow_error, "(34, 'Numerical result out of range')");
  return Value::floating(r);
}

// Set while an augmented assignment (`x += y`) runs its operator: CPython
// names the operator as written ("for +=") when neither operand supports it.
thread_local bool augmented_assignment = false;

[[noreturn]] void unsupported(std::string op, const Value& a, const Value& b) {
  // The plain "** or pow()" wording covers two spellings, but an augmented assignment can only be
  // "**=", so the name is cut before "=" is added.
  if (augmented_assignment) op = (op == "** or pow()" ? "**" : op) + "=";
  type_error("unsupported operand type(s) for " + op + ": '" + type_name_string(a) + "' and '" +
             type_name_string(b) + "'");
}

// Largest ints that convert to a double exactly.
constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;

using u128 = unsigned __int128;

int bit_length(u128 x) {
  int n = 0;
  while (x != 0) {
    ++n;
    x >>= 1;
  }
  return n;
}

// int / int, correctly rounded as CPython's long_true_divide: when both
// operands convert exactly, one division of doubles does it; otherwise the
// quotient is worked out to 55+ bits with a sticky remainder bit and rounded
// once, half to even (converting first would round twice).
double int_true_divide(std::int64_t a, std::int64_t b) {
  bool negative = (a < 0) != (b < 0);
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 does not fit in
  // a signed 64-bit integer.
  std::uint64_t x = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  std::uint64_t y = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  if (x <= kExactInDouble && y <= kExactInDouble)
    return static_cast<double>(a) / static_cast<double>(b);
  if (x == 0) return negative ? -0.0 : 0.0;
  // Scale so that the quotient has 55 or 56 bits.
  int shift = 55 + bit_length(y) - bit_length(x);
  // 128 bits are needed: the shifted dividend has 55 bits more than the divisor, up to 119.
  u128 n = x, d = y;
  if (shift >= 0)
    n <<= shift;
  else
    d <<= -shift;
  u128 q = n / d;
  bool sticky = n % d != 0;
  // The quotient has two or three bits beyond the 53 that a double holds; they decide the
  // rounding.
  int extra = bit_length(q) - 53;
  auto m = static_cast<std::uint64_t>(q >> extra);
  auto rest = static_cast<std::uint64_t>(q & ((u128{1} << extra) - 1));
  std::uint64_t half = std::uint64_t{1} << (extra - 1);
  // Rounds up above the half, and at exactly half when the division left a remainder or `m` is
  // odd. For (2^53 + 1) / 1 the shift is 2, `m` is 2^52 and `rest` equals `half` at 4 with no
  // remainder, so the even `m` stays and the result is 2^53.
  if (rest > half || (rest == half && (sticky || (m & 1) != 0))) ++m;
  // Undoes the scaling. If rounding carried `m` up to 2^53, that still converts exactly.
  double r = std::ldexp(static_cast<double>(m), extra - shift);
  return negative ? -r : r;
}

// A size that no render could afford: MemoryError, as CPython raises.
[[noreturn]] void no_memory() {
  // The raise below is reached only if this call returns, and keeps the promise not to return.
  reserve_memory(std::numeric_limits<std::size_t>::max());  // the render's own message
  raise(ErrorKind::memory_error, "");
}

// Serves str, bytes, list and tuple; the caller checks the kind with is_sequence(). A negative
// count gives an empty sequence, as in Python.
Value repeat(const Value& seq, std::int64_t n) {
  if (n < 0) n = 0;
  auto count = static_cast<std::size_t>(n);
  switch (seq.kind()) {
    case Kind::str:
    case Kind::bytes: {
      const std::string& s = seq.is_str() ? seq.as_str() : seq.as_bytes();
      // Dividing the limit avoids the product that could wrap. It must come before `total` is
      // computed below.
      if (!s.empty() && count > static_cast<std::size_t>(INT64_MAX) / s.size())
        raise(ErrorKind::overflow_error,
              seq.is_str() ? "repeated string is too long" : "repeated bytes are too long");
      reserve_memory(s.size(), count);
      std::string out;
      std::size_t total = s.size() * count;
      // With the room set aside first, appending the string to itself never reallocates. "ab" * 5
      // grows through 2, 4 and 8 bytes, and the last append is cut to 2 to end at 10.
      out.reserve(total);
      // Doubling: O(log count) appends, each copying what is already there.
      if (total > 0) out += s;
      while (out.size() < total) out.append(out, 0, std::min(out.size(), total - out.size()));
      return seq.is_str() ? Value::str(std::move(out)) : Value::bytes(std::move(out));
    }
    default: {
      const auto& items = seq.sequence_items();
      // Checked before the multiplications: `[1] * 2**60` would wrap them.
      std::size_t total = 0;
      if (!items.empty() && count != 0) {
        // Two checks, as there are two products: first the number of items, then their size in
        // bytes.
        if (count > std::numeric_limits<std::size_t>::max() / items.size()) no_memory();
        total = items.size() * count;
        if (total > std::numeric_limits<std::size_t>::max() / sizeof(Value)) no_memory();
        reserve_memory(total, sizeof(Value));
      }
      std::vector<Value> out;
      out.reserve(total);
      // Nothing to repeat ends at once: `[] * 2**62` must not loop 2**62 times.
      if (total != 0)
        for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), items.begin(), items.end());
      return seq.is_list() ? Value::list(std::move(out)) : Value::tuple(std::move(out));
    }
  }
}

// The kinds that concat() and repeat() can build. Dicts, ranges and views are left out, so
// binary() rejects them for + and *.
bool is_sequence(const Value& v) {
  return v.is_str() || v.is_bytes() || v.is_list() || v.is_tuple();
}

// Both sides must be of the same kind: a list plus a tuple is an error, though both hold items.
// The result is a new value and the operands stay as they are.
Value concat(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) {
    if (a.is_str() || a.is_list() || a.is_tuple())
      type_error("can only concatenate " + type_name_string(a) + " (not \"" + type_name_string(b) +
                 "\") to " + type_name_string(a));
    if (a.is_bytes()) type_error("can't concat " + type_name_string(b) + " to bytes");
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
  std::vector<Value> out;
  out.reserve(x.size() + y.size());
  out.insert(out.end(), x.begin(), x.end());
  out.insert(out.end(), y.begin(), y.end());
  return a.is_list() ? Value::list(std::move(out)) : Value::tuple(std::move(out));
}

}  // namespace

// The builtin works out the exact sum and reports whether it fits. On overflow `r` holds the
// wrapped value, which is never returned because overflow() raises.
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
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

// Integers are tried before numbers in general, so they keep 64-bit precision instead of passing
// through double. Bools count as integers: True + True is 2. Each case ends in a return or in a
// call that does not return, so none falls into the next.
Value binary(BinaryOp op, const Value& a, const Value& b) {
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
      if (is_sequence(a) && b.is_integral()) return repeat(a, b.as_int());
      // `x *= n` repeats only a left operand that has sequence methods; a
      // dict, range or view there has them but cannot repeat (CPython).
      if (augmented_assignment && (a.is_dict() || a.is_range() || a.is_view()))
        unsupported("*", a, b);
      // The count may also stand on the left: 3 * "ab" repeats the right operand.
      if (is_sequence(b) && a.is_integral()) return repeat(b, a.as_int());
      if (is_sequence(a) || is_sequence(b))
        type_error("can't multiply sequence by non-int of type '" +
                   type_name_string(is_sequence(a) ? b : a) + "'");
      unsupported("*", a, b);
    case BinaryOp::truediv:
      if (nums) {
        // Holds for integer 0, 0.0 and -0.0 alike, and gives int_true_divide() the nonzero divisor
        // it needs.
        if (b.as_float() == 0.0)
          raise(ErrorKind::zero_division_error,
                ints ? "division by zero" : "float division by zero");
        if (ints) return Value::floating(int_true_divide(a.as_int(), b.as_int()));
        return Value::floating(a.as_float() / b.as_float());
      }
      unsupported("/", a, b);
    case BinaryOp::floordiv:
      if (ints) return Value::integer(floor_div(a.as_int(), b.as_int()));
      if (nums) {
        if (b.as_float() == 0.0)
          raise(ErrorKind::zero_division_error, "float floor division by zero");
        double q, m;
        float_divmod(a.as_float(), b.as_float(), q, m);
        return Value::floating(q);
      }
      unsupported("//", a, b);
    case BinaryOp::mod:
      // A str on the left means formatting whatever the right operand is, so this comes before the
      // numeric tests. The formatter is taken from the registry and may be unset.
      if (a.is_str()) {
        const auto& format = registry().percent_format();
        if (!format) type_error("str % is not available");
        return format(a, b);
      }
      if (ints) return Value::integer(floor_mod(a.as_int(), b.as_int()));
      if (nums) {
        if (b.as_float() == 0.0) raise(ErrorKind::zero_division_error, "float modulo");
        double q, m;
        float_divmod(a.as_float(), b.as_float(), q, m);
        return Value::floating(m);
      }
      unsupported("%", a, b);
    case BinaryOp::pow:
      if (ints) {
        // A negative exponent makes the result a float even for two integers: 2 ** -1 is 0.5. It
        // also keeps int_pow() to exponents of 0 and up.
        if (b.as_int() < 0) {
          if (a.as_int() == 0)
            raise(ErrorKind::zero_division_error, "0.0 cannot be raised to a negative power");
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
      // Shifting by 64 or more is undefined in C++. From 63 on only the sign is left, so the
      // result is -1 for negative values and 0 for the others.
      if (op == BinaryOp::rshift) return Value::integer(n >= 63 ? (x < 0 ? -1 : 0) : x >> n);
      // Zero stays zero for any count, so this must precede the check on large counts.
      if (x == 0) return Value::integer(0);
      if (n >= 63) overflow();
      std::int64_t r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << n);
      // Shifting back restores `x` only if no significant bit was lost. 2^62 << 1 wraps to
      // INT64_MIN, which comes back as -2^62, so it raises.
      if ((r >> n) != x) overflow();
      return Value::integer(r);
    }
    case BinaryOp::bit_and:
    case BinaryOp::bit_or:
    case BinaryOp::bit_xor: {
      if (op == BinaryOp::bit_or && a.is_dict() && b.is_dict()) {
        // The union of two dicts: a copy of the left one updated by the right.
        Value merged = Value::dict(a.as_dict().items());
        for (auto& [k, v] : b.as_dict().items()) merged.as_dict().set(k, v);
        return merged;
      }
      if (!ints)
        unsupported(op == BinaryOp::bit_and ? "&" : op == BinaryOp::bit_or ? "|" : "^", a, b);
      std::int64_t x = a.as_int(), y = b.as_int();
      std::int64_t r = op == BinaryOp::bit_and  ? (x & y)
                       : op == BinaryOp::bit_or ? (x | y)
                                                : (x ^ y);
      // Two bools give a bool, but a bool with an int gives an int: True & True is True, True & 1
      // is 1.
      if (a.is_bool() && b.is_bool()) return Value::boolean(r != 0);
      return Value::integer(r);
    }
  }
  unsupported("?", a, b);
}

// The flag is cleared by a destructor so that it is also reset when binary() throws; otherwise
// later plain operators on this thread would be reported as augmented ones.
Value augmented_binary(BinaryOp op, const Value& a, const Value& b) {
  struct Flag {
    Flag() { augmented_assignment = true; }
    ~Flag() { augmented_assignment = false; }
  } flag;
  return binary(op, a, b);
}

Value negate(const Value& v) {
  if (v.is_integral()) {
    // The range has no positive counterpart for INT64_MIN.
    if (v.as_int() == INT64_MIN) overflow();
    return Value::integer(-v.as_int());
  }
  if (v.is_float()) return Value::floating(-v.as_float());
  type_error("bad operand type for unary -: '" + type_name_string(v) + "'");
}

Value positive(const Value& v) {
  // Builds a new integer instead of returning `v`, so that +True is 1 and not True.
  if (v.is_integral()) return Value::integer(v.as_int());
  if (v.is_float()) return v;
  type_error("bad operand type for unary +: '" + type_name_string(v) + "'");
}

Value invert(const Value& v) {
  // ~x equals -x - 1, which fits for every 64-bit value, so no overflow check is needed. ~True is
  // -2.
  if (v.is_integral()) return Value::integer(~v.as_int());
  type_error("bad operand type for unary ~: '" + type_name_string(v) + "'");
}

}  // namespace spinwatch::lang
