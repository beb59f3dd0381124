#pragma once
// The methods of bytes, and decoding bytes to text.
#include <span>
#include <string>
#include <string_view>

#include "lang/native.h"

namespace spinwatch::lang::lib {

// The table, in name order.
std::span<const MethodEntry> bytes_methods();

// bytes.decode(): UTF-8 (or ASCII, Latin-1) with strict, ignore or replace.
std::string decode_bytes(std::string_view data, std::string_view encoding, std::string_view errors);

}  // namespace spinwatch::lang::lib
