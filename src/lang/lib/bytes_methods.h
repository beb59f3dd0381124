#pragma once
// The methods of bytes.
#include <span>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const MethodEntry> bytes_methods();

}  // namespace spinwatch::lang::lib
