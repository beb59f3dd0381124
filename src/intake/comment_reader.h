#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "intake/byte_reader.h"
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

// Reads a Vorbis comment header from `reader`, which stands just after the
// 7-byte signature, and returns one (field name, value) pair per comment that
// is valid UTF-8 and holds a "=", in packet order. The name before the first
// "=" is lower-cased (Unicode default mapping) and mapped through
// comment_type_to_attr_mapping; the value after it is kept as it is. The
// vendor string is skipped unread, and nothing after the last announced
// comment is read. Throws StreamError when a vendor length, comment count or
// comment length is cut off; a comment cut off by the end of the packet keeps
// the bytes that remain.
MetadataList parse_comment(ByteReader& reader);

}  // namespace spinwatch::intake
