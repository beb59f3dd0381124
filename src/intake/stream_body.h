#pragma once

#include <cstdint>
#include <string>

#include "intake/byte_source.h"
#include "intake/header_callback.h"
#include "platform/connection.h"

namespace spinwatch::intake {

// Cuts `body` into Ogg packets until it ends and calls every callback, in
// list order, with the MetadataList of each comment header (Vorbis, Opus or
// FLAC, as CommentHeaderFinder finds them) and its
// place: `connection` (the run's number for this connection) and its time by
// the stream's own clock. Catches nothing: a broken stream, a short comment
// header or a failing callback ends it at once.
void report_comment_headers(ByteSource& body, const CallbackList& callbacks,
                            std::uint64_t connection);

// A source's body of any kind, read to its end: an Ogg stream (its first four
// bytes are "OggS") as report_comment_headers() reads it, any other audio
// (MP3, AAC, ...) read and dropped, its titles coming by title request.
// `already_read`: body bytes that came with the head.
void read_any_body(platform::Connection& connection, std::string already_read,
                   const CallbackList& callbacks, std::uint64_t connection_number);

}  // namespace spinwatch::intake
