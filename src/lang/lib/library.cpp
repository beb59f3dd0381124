// The registry of builtins and methods is filled here, where every table of
// the library is known; the language's core sees only lang/registry.h.
#include "lang/registry.h"

#include "lang/heap.h"
#include "lang/lib/builtins.h"
#include "lang/lib/bytes_methods.h"
#include "lang/lib/dict_methods.h"
#include "lang/lib/list_methods.h"
#include "lang/lib/str_methods.h"
#include "lang/lib/value_format.h"

namespace spinwatch::lang {
namespace {

Value percent_format(const Value& format, const Value& args) {
  return Value::str(lib::percent_format(format.as_str(), args));
}

// Every builtin, every method of the built-in kinds and the `%` formatter.
void install_library(Registry& registry) {
  registry.add_builtins(lib::builtins());
  registry.add_methods(Kind::str, lib::str_methods());
  registry.add_methods(Kind::list, lib::list_methods());
  registry.add_methods(Kind::tuple, lib::tuple_methods());
  registry.add_methods(Kind::dict, lib::dict_methods());
  registry.add_methods(Kind::bytes, lib::bytes_methods());
  registry.set_percent_format(percent_format);
}

}  // namespace

const Registry& registry() {
  static const Registry instance = [] {
    // It may first be used in the middle of a render: what it makes belongs
    // to the process, not to that render's budget.
    BudgetScope outside_renders(nullptr);
    Registry r;
    install_library(r);
    return r;
  }();
  return instance;
}

}  // namespace spinwatch::lang
