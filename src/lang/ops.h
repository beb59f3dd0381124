#pragma once

// Python semantics of the built-in kinds, shared by the evaluator and the
// builtins: truth, equality, ordering, hashing, iteration, arithmetic,
// indexing. Failures raise lang::Error with Python's kind and wording.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lang/native.h"
#include "lang/objects.h"
#include "lang/value.h"
#include "text/utf8.h"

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
enum class CompareOp { lt, le, gt, ge, eq, ne, in, not_in, is, is_not };

// Python's truth value.
bool truthy(const Value& v);
// ==, as Python compares built-in values (1 == 1.0 == True; [1] == [1]).
// Deeply nested containers raise RecursionError instead of exhausting the stack.
bool equals(const Value& a, const Value& b);
// <, as Python orders built-in values; TypeError for kinds that do not order
// ("'<' not supported between instances of 'str' and 'int'").
bool less(const Value& a, const Value& b);
// Three-way comparison on top of less(): -1, 0, 1.
int compare(const Value& a, const Value& b);
// Hash for dict keys; TypeError "unhashable type: 'list'".
std::size_t hash(const Value& v);

// Binary and comparison operators, with 64-bit overflow checks
// (OverflowError), Python's signs for // and %, and true division.
Value binary(BinaryOp op, const Value& a, const Value& b);
bool compare_op(CompareOp op, const Value& a, const Value& b);
// `x in container`.
bool contains(const Value& container, const Value& item);
Value negate(const Value& v);
Value positive(const Value& v);
Value invert(const Value& v);

// An iterator over any iterable (str, bytes, list, tuple, dict, range,
// iterators); TypeError "'int' object is not iterable" otherwise.
Ref<Iterator> iterate(const Value& iterable);
// All elements of an iterable, counting one step per element and checking
// memory before it grows (a long range fails before it is materialised).
std::vector<Value> to_vector(CallContext& ctx, const Value& iterable);
// len(); TypeError "object of type 'int' has no len()".
std::int64_t length(const Value& v);

// v[index] for str, bytes, list, tuple, dict, range.
Value subscript(const Value& container, const Value& index);
// v[start:stop:step]; absent bounds are None.
Value slice(const Value& container, const Value& start, const Value& stop, const Value& step);
// Resolves Python slice bounds against a length; returns the element count.
// TypeError for non-integer bounds, ValueError for a zero step.
std::int64_t slice_indices(std::int64_t length, const Value& start, const Value& stop,
                           const Value& step, std::int64_t& first, std::int64_t& stride);
// container[index] = value (list item, dict key).
void store_item(const Value& container, const Value& index, Value value);
// del container[index].
void delete_item(const Value& container, const Value& index);
// Normalises a (possibly negative) index; IndexError "<what> index out of range"
// ("index out of range" for an empty `what`).
std::int64_t normalize_index(std::int64_t index, std::int64_t length, const char* what);

// Checked 64-bit arithmetic: OverflowError "integer overflow" past the range.
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_sub(std::int64_t a, std::int64_t b);
std::int64_t checked_mul(std::int64_t a, std::int64_t b);

// An integer index from an int or bool; TypeError naming `what` otherwise
// ("list indices must be integers or slices, not str").
std::int64_t index_value(const Value& v, const std::string& what);

// UTF-8 helpers shared with the rest of the program: decode one code point
// at `pos` (advancing it) from valid UTF-8, and append a code point.
using text::append_utf8;
using text::next_code_point;
// bytes.decode('utf-8') with strict errors: UnicodeDecodeError in CPython's words.
std::string decode_utf8_strict(std::string_view data);

}  // namespace spinwatch::lang
