#pragma once
// The builtin functions (`len`, `sorted`, ...).
#include <span>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const BuiltinEntry> builtins();

}  // namespace spinwatch::lang::lib
