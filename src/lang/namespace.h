#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "lang/name_key.h"
#include "lang/value.h"

namespace spinwatch::lang {

// The global namespace of a render: the rendering environment. The caller
// fills it before the run (its values, then the engine's names); top-level
// statements of the program write to it while it runs; natives can read and
// write it during the run. Builtins are not in it (see registry.h).
class Namespace {
 public:
  const Value* find(const std::string& name) const { return find(NameKey{name, hash_name(name)}); }
  const Value* find(const NameKey& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &it->second;
  }
  Value* find(const NameKey& name) {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &it->second;
  }
  bool contains(const std::string& name) const { return names_.count(name) != 0; }
  void set(const std::string& name, Value value) {
    set(NameKey{name, hash_name(name)}, std::move(value));
  }
  void set(const NameKey& name, Value value) {
    auto it = names_.find(name);
    if (it != names_.end()) {
      it->second = std::move(value);
    } else {
      names_.emplace(std::string(name.text), std::move(value));
    }
  }
  bool erase(const std::string& name) {
    if (names_.erase(name) == 0) return false;
    ++erasures_;
    return true;
  }
  // Adding names keeps every value where it is (the map's nodes never move);
  // only erasing one ends a value's place. Whoever keeps pointers to values
  // checks this count first.
  std::uint64_t erasures() const { return erasures_; }
  std::size_t size() const { return names_.size(); }

  struct NameHash {
    using is_transparent = void;
    // Deliberately not noexcept: the standard library then keeps each
    // entry's hash with it and compares hashes before names, instead of
    // hashing entries again while it walks a bucket.
    std::size_t operator()(const std::string& name) const { return hash_name(name); }
    std::size_t operator()(const NameKey& name) const { return name.hash; }
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const noexcept { return a == b; }
    bool operator()(const NameKey& a, const std::string& b) const noexcept { return a.text == b; }
    bool operator()(const std::string& a, const NameKey& b) const noexcept { return a == b.text; }
  };
  using Names = std::unordered_map<std::string, Value, NameHash, NameEqual>;

  const Names& names() const { return names_; }

 private:
  Names names_;
  std::uint64_t erasures_ = 0;
};

}  // namespace spinwatch::lang
