#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "intake/identification_header.h"
#include "intake/stream_clock.h"
#include "spinwatch/metadata.h"

namespace spinwatch::intake {

// A comment header found in an Ogg stream, and where it lies by the stream's
// own clock (nothing when the stream gives none).
struct FoundComments {
  MetadataList metadata;
  std::optional<std::chrono::nanoseconds> position;
};

// Picks the comment headers out of the packets of one Ogg stream, chained
// links of Vorbis, Opus and FLAC in any order, and keeps the stream's clock.
// One object per stream (a source connection's body, a listener's stream),
// fed every packet in stream order:
//
//   CommentHeaderFinder finder;
//   while (const auto packet = packets.next())
//     if (const auto found = finder.packet(*packet, packets.granule_position()))
//       report(found->metadata, found->position);
//
// A comment header is:
// - a packet that begins with "\x03vorbis", wherever it lies (a Vorbis
//   stream's order of headers is not checked);
// - in a link that an "OpusHead" packet began, the first packet that begins
//   with "OpusTags";
// - in a link that the FLAC mapping's first packet began, a header packet (one
//   of as many as that packet announces, up to the block marked last) whose
//   metadata block is of type 4, VORBIS_COMMENT; its body is read up to the
//   block's length.
// Each is read as parse_comment() reads it, with its limits. Other packets,
// audio included, are only looked at for identification headers, which begin
// a link and set the clock's rate (see read_identification()). Opus and FLAC
// headers count only in their own links because audio packets (a Vorbis
// one's first byte may be 4, an Opus one's may spell "OpusTags") could begin
// as they do; no Vorbis stream holds such a link, so a Vorbis stream reads
// as it always has. Serial numbers are not consulted: links are taken one
// after another, as a chain sends them (streams multiplexed side by side are
// not told apart).
class CommentHeaderFinder {
 public:
  // Takes the next packet of the stream and the granule position of the page
  // on which it ended. Returns its comments when it is a comment header,
  // placed where the pages before it end. Throws StreamError for a comment
  // header that cannot be read; platform::Interrupted when SIGINT arrives.
  std::optional<FoundComments> packet(std::string_view bytes, std::int64_t granule) {
    // Most packets are audio, and most audio packets are ruled out by their
    // first byte alone (a Vorbis audio packet's is even): those only move the
    // clock, without a call.
    if (!flac_headers_open_ && (bytes.empty() || !may_begin_header(bytes.front()))) {
      clock_.page_granule(granule);
      return std::nullopt;
    }
    return header_packet(bytes, granule);
  }

 private:
  // The first bytes of "\x01vorbis", "\x03vorbis", "OpusHead", "OpusTags" and
  // of the FLAC mapping's first packet.
  static bool may_begin_header(char first) {
    return first == '\x01' || first == '\x03' || first == 'O' || first == '\x7f';
  }
  std::optional<FoundComments> header_packet(std::string_view bytes, std::int64_t granule);
  std::optional<MetadataList> comments(std::string_view bytes);
  void begin_link(const Identification& link);

  bool opus_tags_due_ = false;
  // FLAC: header packets still to come (when announced) and whether the block
  // marked last has passed.
  bool flac_headers_open_ = false;
  std::uint16_t flac_headers_left_ = 0;
  bool flac_count_known_ = false;
  StreamClock clock_;
};

}  // namespace spinwatch::intake
