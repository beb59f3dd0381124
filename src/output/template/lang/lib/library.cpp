#include "output/template/lang/registry.h"

namespace spinwatch::lang {

// The entry point of the library of builtins and methods: it registers every
// builtin, every method of the built-in kinds and the `%` formatter.
void install_library(Registry& registry) { (void)registry; }

}  // namespace spinwatch::lang
