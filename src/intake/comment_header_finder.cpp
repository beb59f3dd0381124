#include "intake/comment_header_finder.h"

#include <cstddef>
#include <utility>

#include "intake/comment_reader.h"
#include "intake/packet_cursor.h"

namespace spinwatch::intake {
namespace {

constexpr std::string_view VORBIS_COMMENT_SIGNATURE{"\x03vorbis", 7};
constexpr std::string_view OPUS_COMMENT_SIGNATURE{"OpusTags"};

// A FLAC metadata block header: the last-block bit and the type in one byte,
// then the body's length as a 24-bit big-endian number.
constexpr std::size_t FLAC_BLOCK_HEADER_SIZE = 4;
constexpr unsigned char FLAC_LAST_BLOCK = 0x80;
constexpr unsigned char FLAC_VORBIS_COMMENT = 4;
// Type 127 is invalid: a first byte of 0xFF is an audio frame's sync code.
constexpr unsigned char FLAC_FRAME_SYNC = 0xFF;

std::size_t flac_block_length(std::string_view block) {
  std::size_t length = 0;
  for (std::size_t i = 1; i < FLAC_BLOCK_HEADER_SIZE && i < block.size(); ++i) {
    length = length << 8 | static_cast<unsigned char>(block[i]);
  }
  return length;
}

}  // namespace

std::optional<FoundComments> CommentHeaderFinder::header_packet(std::string_view bytes,
                                                                std::int64_t granule) {
  std::optional<FoundComments> found;
  if (std::optional<MetadataList> metadata = comments(bytes)) {
    // The clock as it stood before this page: a comment header opens its
    // link, and its page's granule position counts what ends on the page.
    found.emplace(FoundComments{std::move(*metadata), clock_.position()});
  }
  clock_.page_granule(granule);
  return found;
}

std::optional<MetadataList> CommentHeaderFinder::comments(std::string_view bytes) {
  if (bytes.starts_with(VORBIS_COMMENT_SIGNATURE)) {
    PacketCursor reader(bytes, VORBIS_COMMENT_SIGNATURE.size());
    return parse_comment(reader);
  }
  if (const std::optional<Identification> link = read_identification(bytes)) {
    begin_link(*link);
    return std::nullopt;
  }
  if (opus_tags_due_ && bytes.starts_with(OPUS_COMMENT_SIGNATURE)) {
    opus_tags_due_ = false;
    PacketCursor reader(bytes, OPUS_COMMENT_SIGNATURE.size());
    return parse_comment(reader, "Opus comment header");
  }
  if (flac_headers_open_ && !bytes.empty()) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == FLAC_FRAME_SYNC) {
      flac_headers_open_ = false;
      return std::nullopt;
    }
    if ((first & FLAC_LAST_BLOCK) != 0 || (flac_count_known_ && --flac_headers_left_ == 0)) {
      flac_headers_open_ = false;
    }
    if ((first & ~FLAC_LAST_BLOCK) == FLAC_VORBIS_COMMENT) {
      PacketCursor reader(bytes.substr(0, FLAC_BLOCK_HEADER_SIZE + flac_block_length(bytes)),
                          FLAC_BLOCK_HEADER_SIZE);
      return parse_comment(reader, "FLAC comment block");
    }
  }
  return std::nullopt;
}

void CommentHeaderFinder::begin_link(const Identification& link) {
  opus_tags_due_ = link.codec == Codec::opus;
  flac_headers_open_ = link.codec == Codec::flac;
  flac_count_known_ = link.header_packets != 0;
  flac_headers_left_ = link.header_packets;
  clock_.begin_link(link.granule_rate, link.pre_skip);
}

}  // namespace spinwatch::intake
