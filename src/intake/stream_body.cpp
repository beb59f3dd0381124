/*
 * Tells by the first four bytes of a source's body how to read the rest. An Ogg stream goes
 * through a RequestBody and is cut into packets, and a comment header found among them reaches the
 * callbacks before the next packet is read. Other audio is read and thrown away. Both paths block
 * until the body ends.
 */
#include "intake/stream_body.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "intake/comment_header_finder.h"
#include "intake/packet_sequence.h"
#include "intake/request_body.h"

namespace spinwatch::intake {
namespace {

constexpr std::string_view OGG_CAPTURE{"OggS"};
constexpr std::size_t DROP_READ_SIZE = 64 * 1024;

}  // namespace

void report_comment_headers(ByteSource& body, const CallbackList& callbacks,
                            std::uint64_t connection) {
  PacketSequence packets = parse_pages(body);
  CommentHeaderFinder finder;
  while (const std::optional<std::string_view> packet = packets.next()) {
    if (const std::optional<FoundComments> found =
            finder.packet(*packet, packets.granule_position())) {
      const StreamPlace place{.connection = connection, .position = found->position};
      for (const HeaderCallback& callback : callbacks) {
        // Calling an empty std::function would throw std::bad_function_call, so empty entries are
        // skipped.
        if (callback) callback(found->metadata, place);
      }
    }
  }
}

void read_any_body(platform::Connection& connection, std::string already_read,
                   const CallbackList& callbacks, std::uint64_t connection_number) {
  std::array<char, OGG_CAPTURE.size()> start;
  // Asks only for the bytes still missing: with one byte left over from the head, the first read
  // takes at most 3.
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
