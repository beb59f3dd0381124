#pragma once

// Python's arithmetic on the built-in kinds: the binary operators, the unary
// ones and checked 64-bit integer arithmetic. Failures raise lang::Error with
// Python's kind and wording.

#include <cstdint>

#include "lang/value.h"

namespace spinwatch::lang {

enum class BinaryOp {
  add,
  sub,
  mul,
  truediv,
  floordiv,
  mod,
  pow,
  lshift,
  rshift,
  bit_and,
  bit_or,
  bit_xor
};

// Binary operators, with 64-bit overflow checks (OverflowError), Python's
// signs for // and %, and true division.
Value binary(BinaryOp op, const Value& a, const Value& b);
// binary() for an augmented assignment: the same result, and an unsupported
// operand pair names the operator as written ("for +=").
Value augmented_binary(BinaryOp op, const Value& a, const Value& b);
Value negate(const Value& v);
Value positive(const Value& v);
Value invert(const Value& v);

// Checked 64-bit arithmetic: OverflowError "integer overflow" past the range.
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_sub(std::int64_t a, std::int64_t b);
std::int64_t checked_mul(std::int64_t a, std::int64_t b);

}  // namespace spinwatch::lang
