#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "intake/packet_cursor.h"
#include "spinwatch/metadata.h"

namespace spinwatch::intake {

// Lower-cased Vorbis comment names and the field names they become; any other
// name is used as it is.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10>
    comment_type_to_attr_mapping{{
        {"album", "album"},
        {"albumartist", "albumartist"},
        {"title", "title"},
        {"artist", "artist"},
        {"date", "year"},
        {"tracknumber", "track"},
        {"discnumber", "disc"},
        {"genre", "genre"},
        {"description", "comment"},
        {"composer", "composer"},
    }};

// What the fields of one comment header may take in memory: the list's slots
// (64 bytes each here; the old ones too while it grows) and the text of the
// names and values. A 16 MiB header of empty comments would otherwise make a
// list of 300 MB; a real header takes a few kilobytes, and one large value
// (a picture, say) up to the 16 MiB of its packet fits.
inline constexpr std::size_t MAX_METADATA_COST = 32u << 20;

// Reads a Vorbis comment header from `reader`, which stands just after the
// 7-byte signature, and returns one (field name, value) pair per comment that
// is valid UTF-8 and holds a "=", in packet order. The name before the first
// "=" is lower-cased (Unicode default mapping) and mapped through
// comment_type_to_attr_mapping; the value after it is kept as it is. The
// vendor string is skipped unread, and nothing after the last announced
// comment is read. Throws StreamError when a vendor length, comment count or
// comment length is cut off, or when the fields take more than
// MAX_METADATA_COST; a comment cut off by the end of the packet keeps the
// bytes that remain. Throws platform::Interrupted when SIGINT arrives.
MetadataList parse_comment(PacketCursor& reader);

// The same for the other codecs that carry the Vorbis comment layout (an
// Opus comment header after its 8-byte "OpusTags", a FLAC VORBIS_COMMENT
// block after its 4-byte block header): `header_name` names the header in
// the failures ("Opus comment header cut short: ...").
MetadataList parse_comment(PacketCursor& reader, std::string_view header_name);

}  // namespace spinwatch::intake
