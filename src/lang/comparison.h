#pragma once

// Python's truth, equality, order, hashing and membership of the built-in
// kinds. Failures raise lang::Error with Python's kind and wording.

#include <compare>
#include <cstddef>

#include "lang/value.h"

namespace spinwatch::lang {

enum class CompareOp { lt, le, gt, ge, eq, ne, in, not_in, is, is_not };

// Python's truth value.
bool truthy(const Value& v);
// ==, as Python compares built-in values (1 == 1.0 == True; [1] == [1]).
// Deeply nested containers raise RecursionError instead of exhausting the stack.
bool equals(const Value& a, const Value& b);
// `is`. Floats have no identity of their own: the same bits count as the
// same object, so a NaN is itself.
bool identical(const Value& a, const Value& b);
// Identity, then ==: how CPython compares the items of containers, and what
// `in`, index(), count() and remove() look for ([x] == [x] for a NaN x).
bool same_or_equal(const Value& a, const Value& b);
// <, as Python orders built-in values; TypeError for kinds that do not order
// ("'<' not supported between instances of 'str' and 'int'").
bool less(const Value& a, const Value& b);
// Hash for dict keys; TypeError "unhashable type: 'list'".
std::size_t hash(const Value& v);
// The comparison operators, `in` and `is`.
bool compare_op(CompareOp op, const Value& a, const Value& b);
// `x in container`.
bool contains(const Value& container, const Value& item);

}  // namespace spinwatch::lang
