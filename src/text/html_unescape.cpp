#include "text/html_unescape.h"

#include <algorithm>
#include <cstdint>

#include "text/html_entities.h"
#include "text/utf8.h"

namespace spinwatch::text {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
// Anything above the last code point is as bad as any other; parsing saturates
// here so that "&#99999999999999999999;" cannot overflow.
constexpr std::uint32_t kTooLarge = 0x110000;
// HTML5 limits the name after "&" to 32 characters.
constexpr std::size_t kMaxNameCodePoints = 32;

// Control characters and non-characters that a numeric reference may not name.
bool is_dropped(std::uint32_t code) {
  return (code >= 0x01 && code <= 0x08) || code == 0x0B || (code >= 0x0E && code <= 0x1F) ||
         (code >= 0x7F && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) ||
         (code & 0xFFFE) == 0xFFFE;
}

void append_numeric(std::string& out, std::uint32_t code) {
  if (code >= 0x80 && code <= 0x9F) {
    text::append_utf8(out, kWindows1252Replacements[code - 0x80]);
  } else if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    text::append_utf8(out, kReplacement);
  } else if (!is_dropped(code)) {
    text::append_utf8(out, code);
  }
}

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_name(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' ||
         c == ';';
}

// Decodes the numeric reference whose "#" is at text[pos]. Returns the position
// after it, or pos when no digits follow (the "&" is then plain text).
std::size_t decode_numeric(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  bool hex = false;
  if (i + 1 < text.size() && (text[i] == 'x' || text[i] == 'X') &&
      digit_value(text[i + 1], true) >= 0) {
    hex = true;
    ++i;
  }
  const std::size_t digits = i;
  std::uint32_t code = 0;
  for (int d; i < text.size() && (d = digit_value(text[i], hex)) >= 0; ++i) {
    code = std::min<std::uint64_t>(std::uint64_t{code} * (hex ? 16 : 10) + d, kTooLarge);
  }
  if (i == digits) return pos;
  if (i < text.size() && text[i] == ';') ++i;
  append_numeric(out, code);
  return i;
}

// Decodes the named reference that starts at text[pos], right after the "&".
// Returns the position after what was decoded, or pos when nothing matches.
std::size_t decode_named(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t end = pos;
  std::size_t code_points = 0;
  while (end < text.size() && !ends_name(text[end])) {
    // Count code points, not bytes: continuation bytes do not start one.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 &&
        ++code_points > kMaxNameCodePoints) {
      break;
    }
    ++end;
  }
  const std::string_view name = text.substr(pos, end - pos);
  if (end < text.size() && text[end] == ';' && name.size() < kLongestNamedReference) {
    if (auto value = find_named_reference(text.substr(pos, name.size() + 1))) {
      out += *value;
      return end + 1;
    }
  }
  // The legacy names match as a prefix, the longest one first; what follows
  // the matched name stays as text.
  for (std::size_t length = std::min(name.size(), kLongestLegacyNamedReference); length >= 2;
       --length) {
    if (auto value = find_named_reference(name.substr(0, length))) {
      out += *value;
      return pos + length;
    }
  }
  return pos;
}

}  // namespace

std::string html_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    const std::size_t start = amp + 1;
    std::size_t next = start;
    if (start < text.size() && text[start] == '#') {
      next = decode_numeric(text, start, out);
    } else {
      next = decode_named(text, start, out);
    }
    if (next == start) out += '&';
    pos = next;
  }
  return out;
}

}  // namespace spinwatch::text
