/*
 * Finds the track title inside a listener's audio stream. IcyDeinterleaver::feed() counts its way
 * through alternating audio and metadata, keeping its place between calls, and stops at the end of
 * a non-empty block so that block() can be read before the remaining bytes are fed. stream_title()
 * cuts the raw value out of such a block, and title_metadata() turns such a value into UTF-8
 * fields.
 */
#include "intake/icy_metadata.h"

#include <algorithm>
#include <array>

#include "text/utf8.h"

namespace spinwatch::intake {
namespace {

// Windows-1252 at 0x80 to 0x9F; its five unassigned bytes stay the C1
// controls of the same number, as Windows itself maps them.
constexpr std::array<char32_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string from_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Outside 0x80 to 0x9F the byte value is already the code point; 0x92 takes entry 18, U+2019.
    text::append_utf8(out, byte >= 0x80 && byte < 0xA0 ? WINDOWS_1252_HIGH[byte - 0x80] : byte);
  }
  return out;
}

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `text` starts with NAME "='".
bool starts_with_field(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_name_character(text[i])) ++i;
  return i > 0 && text.substr(i).starts_with("='");
}

// Where the value that starts at `from` ends: the "';" that closes it.
std::size_t value_end(std::string_view block, std::size_t from) {
  for (std::size_t at = block.find("';", from); at != std::string_view::npos;
       at = block.find("';", at + 1)) {
    const std::string_view after = block.substr(at + 2);
    if (after.empty() || starts_with_field(after)) return at;
  }
  // No closing "';" was found. A last apostrophe is still dropped, so "StreamTitle='Abc'" gives
  // Abc, unless it is the opening quote itself, as in "StreamTitle='".
  return block.ends_with('\'') && block.size() > from ? block.size() - 1 : block.size();
}

}  // namespace

// A `metaint` of 0 is raised to 1. audio_left_ starts from metaint_, so metaint_ must stay
// declared first.
IcyDeinterleaver::IcyDeinterleaver(std::size_t metaint)
    : metaint_(std::max<std::size_t>(metaint, 1)), audio_left_(metaint_) {}

std::size_t IcyDeinterleaver::feed(std::string_view bytes) {
  // A block stays gathered across feeds until it is complete and has been seen.
  if (complete_) {
    complete_ = false;
    block_.clear();
  }
  std::size_t used = 0;
  while (used < bytes.size()) {
    if (!in_metadata_) {
      const std::size_t skip = std::min(audio_left_, bytes.size() - used);
      audio_left_ -= skip;
      used += skip;
      // The length byte may come only with the next feed(); audio_left_ is then 0, so that call
      // skips nothing and reads it first.
      if (used == bytes.size()) break;
      // The length byte.
      metadata_left_ = 16 * static_cast<std::size_t>(static_cast<unsigned char>(bytes[used++]));
      in_metadata_ = metadata_left_ > 0;
      if (!in_metadata_) audio_left_ = metaint_;
      continue;
    }
    const std::size_t take = std::min(metadata_left_, bytes.size() - used);
    block_.append(bytes.substr(used, take));
    metadata_left_ -= take;
    used += take;
    if (metadata_left_ == 0) {
      in_metadata_ = false;
      audio_left_ = metaint_;
      complete_ = true;
      break;
    }
  }
  return used;
}

std::optional<std::string_view> IcyDeinterleaver::block() const {
  if (!complete_) return std::nullopt;
  std::string_view block = block_;
  // Only trailing NULs go; a block of nothing but NULs gives an empty view, not nullopt.
  const std::size_t end = block.find_last_not_of('\0');
  return block.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

std::optional<std::string> stream_title(std::string_view block) {
  std::size_t at = 0;
  while (at < block.size()) {
    const std::size_t equals = block.find("='", at);
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = block.substr(at, equals - at);
    const std::size_t end = value_end(block, equals + 2);
    if (name == "StreamTitle") return std::string(block.substr(equals + 2, end - equals - 2));
    // Steps over the "';". After an unclosed value this lies past the end, which the loop
    // condition catches before find() or substr() uses it.
    at = end + 2;
  }
  return std::nullopt;
}

MetadataList title_metadata(std::string_view value) {
  if (value.empty()) return {};
  const std::string text =
      text::is_valid_utf8(value) ? std::string(value) : from_windows_1252(value);
  // "A - B - C" gives artist "A" and title "B - C".
  const std::size_t dash = text.find(" - ");
  if (dash == std::string::npos) return {{"title", text}};
  return {{"artist", text.substr(0, dash)}, {"title", text.substr(dash + 3)}};
}

}  // namespace spinwatch::intake
