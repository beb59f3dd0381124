#pragma once
// The text codecs of bytes.decode(), str() of bytes and str.encode(): UTF-8,
// UTF-16 (with or without a byte order), ASCII, Latin-1 and Windows-1252, by
// CPython's names and aliases, with CPython's error handlers and messages.
//
// Text cannot hold a lone surrogate, so where CPython's 'surrogateescape' or
// 'surrogatepass' handler would make one, the decoding fails with the
// UnicodeDecodeError that 'strict' gives, saying why; 'namereplace' is refused
// with a LookupError.
#include <string>
#include <string_view>

namespace spinwatch::lang::lib {

// Throws LookupError for an unknown encoding or handler, UnicodeDecodeError
// for bytes that the codec cannot decode, TypeError for a handler that only
// encodes.
std::string decode_bytes(std::string_view data, std::string_view encoding, std::string_view errors);

// `text` is valid UTF-8. Throws LookupError for an unknown encoding or handler,
// UnicodeEncodeError for characters that the codec cannot encode.
std::string encode_text(std::string_view text, std::string_view encoding, std::string_view errors);

}  // namespace spinwatch::lang::lib
