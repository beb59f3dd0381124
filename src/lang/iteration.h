#pragma once

// Iterating over the built-in kinds, and their length.

#include <cstdint>
#include <vector>

#include "lang/native.h"
#include "lang/objects.h"
#include "lang/value.h"

namespace spinwatch::lang {

// An iterator over any iterable (str, bytes, list, tuple, dict, range,
// iterators); TypeError "'int' object is not iterable" otherwise.
Ref<Iterator> iterate(const Value& iterable);
// All elements of an iterable, counting one step per element and checking
// memory before it grows (a long range fails before it is materialised).
std::vector<Value> to_vector(CallContext& ctx, const Value& iterable);
// len(); TypeError "object of type 'int' has no len()".
std::int64_t length(const Value& v);

}  // namespace spinwatch::lang
