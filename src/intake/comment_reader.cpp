/*
 * Turns the length-prefixed comments at the cursor into name and value pairs. Lengths and the
 * count go through read_u32, which throws when fewer than four bytes remain; a comment's own text
 * may come back short and is still used. The memory each new pair needs is checked before the list
 * grows.
 */
#include "intake/comment_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "intake/stream_error.h"
#include "platform/interrupt_check.h"
#include "text/case_mapping.h"
#include "text/utf8.h"

namespace spinwatch::intake {
namespace {

// A little-endian unsigned 32-bit field; `what` names it in the failure.
template <typename Describe>
std::uint32_t read_u32(PacketCursor& reader, std::string_view header_name, Describe what) {
  // Taken before the read, so that the failure names where the field starts.
  const std::size_t offset = reader.position();
  const std::string_view bytes = reader.read(4);
  if (bytes.size() < 4) {
    throw StreamError(
        fmt::format("{} cut short: {} at byte {} of the packet is missing ({} of 4 bytes present)",
                    header_name, what(), offset, bytes.size()));
  }
  std::uint32_t value = 0;
  // Goes from the last byte, the most significant, down: 01 02 00 00 gives 0x0201, or 513. The
  // cast keeps bytes from 0x80 up from being sign-extended.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

std::string field_name(std::string_view comment_name) {
  std::string lowered = text::to_lower(comment_name);
  for (const auto& [name, field] : comment_type_to_attr_mapping) {
    if (lowered == name) return std::string(field);
  }
  return lowered;
}

}  // namespace

MetadataList parse_comment(PacketCursor& reader) {
  return parse_comment(reader, "Vorbis comment header");
}

MetadataList parse_comment(PacketCursor& reader, std::string_view header_name) {
  reader.skip(read_u32(reader, header_name, [] { return "the vendor length"; }));
  const std::uint32_t count = read_u32(reader, header_name, [] { return "the comment count"; });
  MetadataList list;  // grown here, within its budget: the count comes from the peer
  std::size_t text_size = 0;
  platform::interrupt::Every check_interrupt;
  for (std::uint32_t i = 0; i < count; ++i) {
    check_interrupt();
    // Passed as a callable so that the text is formatted only on failure, not for every comment.
    const std::uint32_t length = read_u32(reader, header_name, [&] {
      return fmt::format("the length of comment {} of {}", i + 1, count);
    });
    const std::string_view comment = reader.read(length);
    // A comment cut off inside a character fails here too and is dropped.
    if (!text::is_valid_utf8(comment)) continue;
    const std::size_t equals = comment.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name = field_name(comment.substr(0, equals));
    const std::string_view value = comment.substr(equals + 1);

    // The list's slots (the old ones too while it grows) and all its text.
    std::size_t slots = list.capacity(), old_slots = 0;
    // A full list of 8 doubles to 16, and both blocks exist during the move, so 24 slots are
    // charged.
    if (list.size() == slots) {
      old_slots = slots;
      slots = std::max<std::size_t>(8, 2 * slots);
    }
    text_size += name.size() + value.size();
    if ((slots + old_slots) * sizeof(MetadataList::value_type) + text_size > MAX_METADATA_COST) {
      throw StreamError(
          fmt::format("{} too large: its fields would take more than {} MiB (comment {} of {})",
                      header_name, MAX_METADATA_COST >> 20, i + 1, count));
    }
    // Reserving the very amount charged above keeps emplace_back from growing the list by its own
    // rule.
    list.reserve(slots);
    list.emplace_back(std::move(name), std::string(value));
  }
  return list;
}

}  // namespace spinwatch::intake
