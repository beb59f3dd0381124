#pragma once
// The methods of list, and the sorting that sorted() shares.
#include <span>
#include <vector>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const MethodEntry> list_methods();

// Sorts in place as list.sort() and sorted() do: stable, by key() results
// when a key is given, only '<' comparisons, reverse keeping equal items in
// their order. `items` is unchanged when a comparison or the key fails.
void sort_values(CallContext& ctx, std::vector<Value>& items, const Value* key, bool reverse);

}  // namespace spinwatch::lang::lib
