/*
 * Turns the text of a title request into a track. parse_form() splits the text and decodes its
 * escapes into raw bytes, form_field() looks values up in the result, and title_from_form()
 * chooses which fields name the track and passes their values through to_utf8(). The charset is
 * itself a field, so conversion to UTF-8 can only follow the parsing of the whole form.
 */
#include "intake/title_request.h"

#include "text/ascii_case.h"
#include "text/utf8.h"

namespace spinwatch::intake {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass over the text, so a decoded byte is not read again: "%2B" gives "+", not a blank.
std::string decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // "%C3" gives 12 * 16 + 3 = 195, one raw byte that may be part of a longer character.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

FormFields parse_form(std::string_view text) {
  FormFields fields;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    // Split before decoding, so an escaped "&" or "=" stays inside its value. "a=b=c" is the name
    // "a" with the value "b=c"; a pair without "=" gets an empty value.
    const std::size_t eq = pair.find('=');
    fields.emplace_back(
        decode_component(pair.substr(0, eq)),
        eq == std::string_view::npos ? std::string() : decode_component(pair.substr(eq + 1)));
  }
  return fields;
}

// The view points into `fields`, which must outlive it.
std::optional<std::string_view> form_field(const FormFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields)
    if (key == name) return std::string_view(value);
  return std::nullopt;
}

std::string to_utf8(std::string_view bytes, bool says_utf8) {
  if (text::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  if (!says_utf8) {
    // The cast keeps bytes above 0x7F from turning negative: 0xE9 becomes U+00E9.
    for (const char c : bytes) text::append_utf8(out, static_cast<unsigned char>(c));
    return out;
  }
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t prefix = 0;
    // A length of 0 marks ill-formed bytes; `prefix` then says how many of them one U+FFFD
    // replaces.
    const std::size_t length = text::utf8_sequence_length(bytes, pos, prefix);
    if (length > 0) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      text::append_utf8(out, U'\uFFFD');
      pos += prefix;
    }
  }
  return out;
}

// A `song` field wins over `artist` and `title`, even when it is empty.
std::optional<MetadataList> title_from_form(const FormFields& fields) {
  const std::optional<std::string_view> charset = form_field(fields, "charset");
  const bool says_utf8 = charset && (text::equals_ignoring_ascii_case(*charset, "UTF-8") ||
                                     text::equals_ignoring_ascii_case(*charset, "UTF8"));
  MetadataList track;
  if (const std::optional<std::string_view> song = form_field(fields, "song")) {
    const std::string text = to_utf8(*song, says_utf8);
    const std::size_t dash = text.find(" - ");
    if (dash == std::string::npos) {
      track.emplace_back("title", text);
    } else {
      track.emplace_back("artist", text.substr(0, dash));
      track.emplace_back("title", text.substr(dash + 3));
    }
    return track;
  }
  const std::optional<std::string_view> artist = form_field(fields, "artist");
  const std::optional<std::string_view> title = form_field(fields, "title");
  if (!artist && !title) return std::nullopt;
  if (artist) track.emplace_back("artist", to_utf8(*artist, says_utf8));
  if (title) track.emplace_back("title", to_utf8(*title, says_utf8));
  return track;
}

}  // namespace spinwatch::intake
