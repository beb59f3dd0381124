#pragma once
// The methods of str.
#include <span>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const MethodEntry> str_methods();

}  // namespace spinwatch::lang::lib
