// Reads arbitrary bytes as a Vorbis comment header: only StreamError may come
// out, every name and value is valid UTF-8, and names hold no "=".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "intake/comment_reader.h"
#include "intake/stream_error.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spinwatch;
  intake::PacketCursor reader(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    for (const auto& [name, value] : intake::parse_comment(reader)) {
      if (!text::is_valid_utf8(name) || !text::is_valid_utf8(value)) std::abort();
      if (name.find('=') != std::string::npos) std::abort();
    }
  } catch (const intake::StreamError&) {
  }
  return 0;
}
