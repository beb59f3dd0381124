#pragma once

#include <cstddef>
#include <string_view>

namespace spinwatch::text {

// Whether a and b are the same when A-Z count as a-z: protocol words (header
// names, form keys, "100-continue") match so; other bytes must be equal.
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace spinwatch::text
