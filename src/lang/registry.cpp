/*
 * Fills and searches the name tables: builtins are wrapped as callable values, while methods stay
 * plain functions in one map per kind.
 */
#include "lang/registry.h"

#include "lang/objects.h"

namespace spinwatch::lang {

void Registry::add_builtins(std::span<const BuiltinEntry> table) {
  // A name added again replaces the earlier entry.
  for (const auto& [name, fn] : table)
    builtins_.insert_or_assign(std::string(name), native_function(std::string(name), fn));
}

void Registry::add_methods(Kind kind, std::span<const MethodEntry> table) {
  for (const auto& [name, fn] : table)
    methods_[static_cast<std::size_t>(kind)].insert_or_assign(std::string(name), fn);
}

const Value* Registry::builtin(const std::string& name) const {
  auto it = builtins_.find(name);
  return it == builtins_.end() ? nullptr : &it->second;
}

const MethodFn* Registry::method(Kind kind, std::string_view name) const {
  // The array access is unchecked, so the number of a kind must stay below 16.
  const auto& table = methods_[static_cast<std::size_t>(kind)];
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace spinwatch::lang
