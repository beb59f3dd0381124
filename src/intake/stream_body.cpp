#include "intake/stream_body.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "intake/comment_reader.h"
#include "intake/packet_cursor.h"
#include "intake/packet_sequence.h"
#include "intake/request_body.h"
#include "intake/stream_clock.h"

namespace spinwatch::intake {
namespace {

// Packet type 3 and "vorbis": the start of a Vorbis comment header.
constexpr std::string_view COMMENT_HEADER_SIGNATURE{"\x03vorbis", 7};
constexpr std::string_view OGG_CAPTURE{"OggS"};
constexpr std::size_t DROP_READ_SIZE = 64 * 1024;

}  // namespace

void report_comment_headers(ByteSource& body, const CallbackList& callbacks,
                            std::uint64_t connection) {
  PacketSequence packets = parse_pages(body);
  StreamClock clock;
  while (const std::optional<std::string_view> packet = packets.next()) {
    if (packet->starts_with(COMMENT_HEADER_SIGNATURE)) {
      PacketCursor reader(*packet, COMMENT_HEADER_SIGNATURE.size());
      const MetadataList metadata = parse_comment(reader);
      // The clock as it stood before this page: a comment header opens its
      // link, and its page's granule position counts what ends on the page.
      const StreamPlace place{.connection = connection, .position = clock.position()};
      for (const HeaderCallback& callback : callbacks) {
        if (callback) callback(metadata, place);
      }
    }
    clock.packet(*packet, packets.granule_position());
  }
}

void read_any_body(platform::Connection& connection, std::string already_read,
                   const CallbackList& callbacks, std::uint64_t connection_number) {
  std::array<char, OGG_CAPTURE.size()> start;
  while (already_read.size() < OGG_CAPTURE.size()) {
    const std::size_t count =
        connection.read_some(start.data(), OGG_CAPTURE.size() - already_read.size());
    if (count == 0) return;  // ended before any audio worth a look
    already_read.append(start.data(), count);
  }
  if (already_read.starts_with(OGG_CAPTURE)) {
    RequestBody body(connection, std::move(already_read));
    return report_comment_headers(body, callbacks, connection_number);
  }
  auto buffer = std::make_unique<char[]>(DROP_READ_SIZE);
  while (connection.read_some(buffer.get(), DROP_READ_SIZE) > 0) {
  }
}

}  // namespace spinwatch::intake
