#pragma once
// The library of builtins and methods, as the registry takes it in.
#include "lang/registry.h"

namespace spinwatch::lang {

// Fills the registry with every builtin, every method of the built-in kinds
// and the `%` formatter.
void install_library(Registry& registry);

}  // namespace spinwatch::lang
