/*
 * Turns bytes into str text by copying them unchanged when no UTF-8 error is found, and otherwise
 * raises a decode error naming the bad span.
 */
#include "lang/utf8_decoding.h"

#include <fmt/format.h>

#include "lang/error.h"

namespace spinwatch::lang {

std::string decode_utf8_strict(std::string_view data) {
  const text::Utf8Error error = text::find_utf8_error(data);
  if (error.reason == nullptr) return std::string(data);
  // `end` is exclusive: start 3 and end 5 read as positions 3-4.
  const std::string where =
      error.end - error.start == 1
          ? fmt::format("byte 0x{:02x} in position {}",
                        static_cast<unsigned char>(data[error.start]), error.start)
          : fmt::format("bytes in position {}-{}", error.start, error.end - 1);
  raise(ErrorKind::unicode_decode_error,
        fmt::format("'utf-8' codec can't decode {}: {}", where, error.reason));
}

}  // namespace spinwatch::lang
