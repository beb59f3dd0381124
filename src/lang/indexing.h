#pragma once

// Indexing and slicing of the built-in kinds: reading, storing and deleting
// items.

#include <cstdint>
#include <string>

#include "lang/value.h"

namespace spinwatch::lang {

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
// An integer index from an int or bool; TypeError naming `what` otherwise
// ("list indices must be integers or slices, not str").
std::int64_t index_value(const Value& v, const std::string& what);

}  // namespace spinwatch::lang
