#include "lang/registry.h"

#include "lang/lib/library_parts.h"
#include "lang/lib/value_format.h"

namespace spinwatch::lang {

// The entry point of the library of builtins and methods: it registers every
// builtin, every method of the built-in kinds and the `%` formatter.
void install_library(Registry& registry) {
  lib::install_builtins(registry);
  lib::install_str_methods(registry);
  lib::install_list_methods(registry);
  lib::install_dict_methods(registry);
  lib::install_bytes_methods(registry);
  registry.set_percent_format([](const Value& format, const Value& args) {
    return Value::str(lib::percent_format(format.as_str(), args));
  });
}

}  // namespace spinwatch::lang
