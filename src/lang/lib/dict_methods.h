#pragma once
// The methods of dict, and the update that dict() shares.
#include <span>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const MethodEntry> dict_methods();

// dict.update(other, **keywords), also behind dict(...): other is a dict or
// an iterable of pairs.
void update_dict(CallContext& ctx, const Value& target, const Args& args);

}  // namespace spinwatch::lang::lib
