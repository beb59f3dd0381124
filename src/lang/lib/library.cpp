#include "lang/lib/library.h"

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

}  // namespace

void install_library(Registry& registry) {
  registry.add_builtins(lib::builtins());
  registry.add_methods(Kind::str, lib::str_methods());
  registry.add_methods(Kind::list, lib::list_methods());
  registry.add_methods(Kind::tuple, lib::tuple_methods());
  registry.add_methods(Kind::dict, lib::dict_methods());
  registry.add_methods(Kind::bytes, lib::bytes_methods());
  registry.set_percent_format(percent_format);
}

}  // namespace spinwatch::lang
