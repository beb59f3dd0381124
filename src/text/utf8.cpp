/*
 * Checks, decodes, encodes and measures UTF-8, with positions as byte offsets. The strict rules
 * sit in utf8_sequence_length, on which the error finder, the validity test and decode_at rest.
 * The code point walkers and the counting functions trust their input instead. decode_at joins
 * both sides: it checks a sequence first and then lets next_code_point read it.
 */
#include "text/utf8.h"

namespace spinwatch::text {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos, std::size_t& prefix) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(pos);
  prefix = 1;
  if (lead < 0x80) return 1;
  // The first continuation byte's range shuts out overlong forms, surrogates
  // and values above U+10FFFF (RFC 3629's table).
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead == 0xE0)
    length = 3, low = 0xA0;
  else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
    length = 3;
  else if (lead == 0xED)
    length = 3, high = 0x9F;
  else if (lead == 0xF0)
    length = 4, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3)
    length = 4;
  else if (lead == 0xF4)
    length = 4, high = 0x8F;
  else
    return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= bytes.size()) return 0;
    const unsigned char c = byte(pos + k);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
    // Grows only after a byte has passed, so E2 82 41 returns 0 with prefix 2 and the 41 can be
    // read afresh.
    prefix = k + 1;
  }
  return length;
}

Utf8Error find_utf8_error(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t prefix = 0;
    const std::size_t length = utf8_sequence_length(bytes, pos, prefix);
    if (length != 0) {
      pos += length;
      continue;
    }
    Utf8Error error{pos, pos + prefix, "invalid continuation byte"};
    // The start byte is judged before the end of the text: a lone FF as last byte would otherwise
    // count as cut-off data. E2 82 at the end has a good lead and fits as far as it goes, so it is
    // reported as unexpected end.
    if (prefix == 1 && !(static_cast<unsigned char>(bytes[pos]) >= 0xC2 &&
                         static_cast<unsigned char>(bytes[pos]) <= 0xF4))
      error.reason = "invalid start byte";
    else if (error.end == bytes.size())
      error.reason = "unexpected end of data";
    return error;
  }
  return {};
}

bool is_valid_utf8(std::string_view bytes) { return find_utf8_error(bytes).reason == nullptr; }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead takes the high bits and each continuation byte six more: U+00E9 gives C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  // Keeps the payload bits of the lead: mask 0x1F for one extra byte, 0x0F for two, 0x07 for
  // three.
  char32_t c = lead & (0x3F >> extra);
  // The size test keeps a sequence cut off at the end from being read past the text.
  for (; extra > 0 && pos < text.size(); --extra) {
    c = (c << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
  }
  return c;
}

char32_t previous_code_point(std::string_view text, std::size_t& pos) {
  do {
    // Steps back before testing, because pos is one past the character wanted; at 0 it would wrap
    // around.
    --pos;
  } while (pos > 0 && is_continuation(static_cast<unsigned char>(text[pos])));
  // Decoding moves a copy, so pos stays at the start of the character.
  std::size_t at = pos;
  return next_code_point(text, at);
}

char32_t decode_at(std::string_view bytes, std::size_t pos, std::size_t& length) {
  std::size_t prefix = 0;
  length = utf8_sequence_length(bytes, pos, prefix);
  if (length == 0) {
    length = 1;
    return kNotUtf8;
  }
  std::size_t at = pos;
  return next_code_point(bytes, at);
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char ch : text)
    if (!is_continuation(static_cast<unsigned char>(ch))) ++count;
  return count;
}

std::size_t byte_offset(std::string_view text, std::size_t index) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // Only bytes that start a character count down the index: in "é!" index 1 passes over both
    // bytes of é and returns 2.
    if (is_continuation(static_cast<unsigned char>(text[pos]))) continue;
    if (index == 0) return pos;
    --index;
  }
  return text.size();
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace spinwatch::text
