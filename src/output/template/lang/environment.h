#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "output/template/lang/value.h"

namespace spinwatch::lang {

// The global namespace of a render: the rendering environment. The caller
// fills it before the run (its values, then the engine's names); top-level
// statements of the program write to it while it runs; natives can read and
// write it during the run. Builtins are not in it (see registry.h).
class Namespace {
 public:
  const Value* find(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &it->second;
  }
  bool contains(const std::string& name) const { return names_.count(name) != 0; }
  void set(const std::string& name, Value value) { names_[name] = std::move(value); }
  bool erase(const std::string& name) { return names_.erase(name) != 0; }
  std::size_t size() const { return names_.size(); }
  // Names are short: a simple hash of their bytes (FNV-1a) costs a fraction
  // of the library's, and a template looks its names up at every use.
  struct NameHash {
    std::size_t operator()(const std::string& name) const noexcept {
      std::uint64_t h = 0xcbf29ce484222325ull;
      for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
      return static_cast<std::size_t>(h);
    }
  };
  using Names = std::unordered_map<std::string, Value, NameHash>;

  const Names& names() const { return names_; }

 private:
  Names names_;
};

}  // namespace spinwatch::lang
