/*
 * Parses a decimal integer by trimming blanks and the sign, reading the digits as an unsigned
 * magnitude and clamping that to the signed 64-bit range.
 */
#include "cli/whole_number.h"

#include <charconv>

namespace spinwatch::cli {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Refuses empty text, a lone sign and a second sign, as in "--5".
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // Read as unsigned so that the most negative value fits too.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // On overflow from_chars still moves past all the digits, so trailing junk is refused even after
  // a number that is too large.
  if (end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t LIMIT = static_cast<std::uint64_t>(INT64_MAX);
  if (error == std::errc::result_out_of_range || magnitude > LIMIT + (negative ? 1 : 0))
    return negative ? INT64_MIN : INT64_MAX;
  if (error != std::errc{}) return std::nullopt;
  // The magnitude 2^63 has no positive int64_t to negate, so it is mapped directly.
  if (negative) return magnitude == LIMIT + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace spinwatch::cli
