#pragma once
// The methods of list, and the sorting that sorted() shares.
#include <span>
#include <vector>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const MethodEntry> list_methods();
// count() and index() of tuples.
std::span<const MethodEntry> tuple_methods();

// Sorts in place as list.sort() and sorted() do: stable, by key() results
// when a key is given, only '<' comparisons, reverse keeping equal items in
// their order. When a key fails `items` is unchanged; when a comparison of a
// short list fails, `items` is left as far as CPython's sort gets (a long
// list is left unchanged).
void sort_values(CallContext& ctx, std::vector<Value>& items, const Value* key, bool reverse);

}  // namespace spinwatch::lang::lib
