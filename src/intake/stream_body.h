#pragma once

#include <string>
#include <vector>

#include "intake/byte_source.h"
#include "platform/connection.h"
#include "spinwatch/metadata.h"

namespace spinwatch::intake {

using CallbackList = std::vector<TrackCallback>;

// Cuts `body` into Ogg packets until it ends and calls every callback, in
// list order, with the MetadataList of each Vorbis comment header. Catches
// nothing: a broken stream, a short comment header or a failing callback ends
// it at once.
void report_comment_headers(ByteSource& body, const CallbackList& callbacks);

// A source's body of any kind, read to its end: an Ogg stream (its first four
// bytes are "OggS") as report_comment_headers() reads it, any other audio
// (MP3, AAC, ...) read and dropped, its titles coming by title request.
// `already_read`: body bytes that came with the head.
void read_any_body(platform::Connection& connection, std::string already_read,
                   const CallbackList& callbacks);

}  // namespace spinwatch::intake
