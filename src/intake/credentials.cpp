/*
 * Extracts and checks the passwords that source clients send. HTTP clients give theirs in a Basic
 * header, which is decoded from base64 and cut at the colon; Shoutcast-style clients put it on a
 * plain line in one of several shapes. Both kinds are compared through same_secret().
 */
#include "intake/credentials.h"

namespace spinwatch::intake {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> decode_base64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    // Old bits may shift out at the top, since only the lowest `count` are still needed. "TWE="
    // gives 'M' after two digits and 'a' after the third; the 2 bits left over are dropped.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> basic_password(std::string_view authorization) {
  const std::size_t blank = authorization.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string scheme(authorization.substr(0, blank));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (scheme != "basic") return std::nullopt;
  std::string_view encoded = authorization.substr(blank + 1);
  while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
  const std::optional<std::string> pair = decode_base64(encoded);
  if (!pair) return std::nullopt;
  const std::size_t colon = pair->find(':');
  if (colon == std::string::npos) return std::nullopt;
  // Cut at the first colon, so a password may itself hold colons.
  return pair->substr(colon + 1);
}

bool icy_line_names(std::string_view line, std::string_view password) {
  // The whole line is tried first, so a password that contains ":" or ":#" still matches as it
  // stands.
  if (same_secret(line, password)) return true;
  const std::size_t sid = line.rfind(":#");
  if (sid != std::string_view::npos && same_secret(line.substr(0, sid), password)) return true;
  const std::size_t colon = line.find(':');
  return colon != std::string_view::npos && same_secret(line.substr(colon + 1), password);
}

bool same_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  // Gathers the differences of all bytes instead of stopping at the first one.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace spinwatch::intake
