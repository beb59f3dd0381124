#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "spinwatch/metadata.h"

namespace spinwatch::intake {

// Takes apart a listener's MP3/AAC stream sent with `icy-metaint: N`: after
// every N audio bytes comes one length byte L, then 16 x L bytes of metadata
// (L = 0: nothing new). Fed in pieces of any size; audio is passed over
// without a copy, and a block never holds more than MAX_BLOCK bytes.
class IcyDeinterleaver {
 public:
  static constexpr std::size_t MAX_BLOCK = 16 * 255;

  // `metaint`: the audio bytes between two length bytes; at least 1.
  explicit IcyDeinterleaver(std::size_t metaint);

  // Takes the next bytes of the body and returns how many it used: all of
  // them, or fewer when a metadata block of at least one byte was completed
  // on the way; block() holds that block until the next feed().
  std::size_t feed(std::string_view bytes);

  // The block completed by the last feed(), its NUL padding removed.
  std::optional<std::string_view> block() const;

 private:
  std::size_t metaint_;
  std::size_t audio_left_;
  std::size_t metadata_left_ = 0;
  bool in_metadata_ = false;
  bool complete_ = false;
  std::string block_;
};

// The raw value of StreamTitle in a metadata block such as
// "StreamTitle='Artist - Title';StreamUrl='';", or nothing when the block
// has none. Servers do not escape apostrophes, so a value ends only at a "';"
// that ends the block or is followed by the next NAME=' field:
// "StreamTitle='It's';" gives "It's", and "StreamTitle='Rock';n'Roll';" gives
// "Rock';n'Roll". A value that lacks its closing "';" runs to the end.
std::optional<std::string> stream_title(std::string_view block);

// The track of a StreamTitle value: split at the first " - " into artist and
// title, or all title when there is none. Valid UTF-8 is kept as it is; other
// bytes are read as Windows-1252 (what servers fed by Latin-1 sources send),
// so the fields are always UTF-8. An empty value gives an empty list: no track.
MetadataList title_metadata(std::string_view value);

}  // namespace spinwatch::intake
