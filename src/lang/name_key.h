#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spinwatch::lang {

// Names are short: a simple hash of their bytes (FNV-1a) costs a fraction of
// the library's.
inline std::size_t hash_name(std::string_view name) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return static_cast<std::size_t>(h);
}

// A name with its hash, worked out once where the program names it: a
// template looks its names up at every use.
struct NameKey {
  std::string_view text;
  std::size_t hash;
};

}  // namespace spinwatch::lang
