#include "intake/comment_reader.h"

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "intake/stream_error.h"
#include "text/case_mapping.h"
#include "text/utf8.h"

namespace spinwatch::intake {
namespace {

// A little-endian unsigned 32-bit field; `what` names it in the failure.
template <typename Describe>
std::uint32_t read_u32(ByteReader& reader, Describe what) {
  const std::size_t offset = reader.position();
  const std::string_view bytes = reader.read(4);
  if (bytes.size() < 4) {
    throw StreamError(fmt::format(
        "Vorbis comment header cut short: {} at byte {} of the packet is missing ({} of 4 bytes "
        "present)",
        what(), offset, bytes.size()));
  }
  std::uint32_t value = 0;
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

MetadataList parse_comment(ByteReader& reader) {
  reader.skip(read_u32(reader, [] { return "the vendor length"; }));
  const std::uint32_t count = read_u32(reader, [] { return "the comment count"; });
  MetadataList list;  // not reserved: the count comes from the peer
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t length = read_u32(
        reader, [&] { return fmt::format("the length of comment {} of {}", i + 1, count); });
    const std::string_view comment = reader.read(length);
    if (!text::is_valid_utf8(comment)) continue;
    const std::size_t equals = comment.find('=');
    if (equals == std::string_view::npos) continue;
    list.emplace_back(field_name(comment.substr(0, equals)),
                      std::string(comment.substr(equals + 1)));
  }
  return list;
}

}  // namespace spinwatch::intake
