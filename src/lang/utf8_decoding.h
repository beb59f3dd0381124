#pragma once

// Strict UTF-8 decoding of bytes for the language: the error in CPython's words.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace spinwatch::lang {

// Decoding one code point of valid UTF-8 and appending one, for the language.
using text::append_utf8;
using text::next_code_point;

// bytes.decode('utf-8') with strict errors: UnicodeDecodeError in CPython's words.
std::string decode_utf8_strict(std::string_view data);

}  // namespace spinwatch::lang
