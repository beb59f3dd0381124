// Feeds arbitrary packets to one CommentHeaderFinder, as the packets of a
// stream of chained links: each packet is a 2-byte little-endian length and
// that many bytes, and the page it ends on has a granule position made from
// the packet's place. Only StreamError may come out, every name and value is
// valid UTF-8, names hold no "=", and the clock never goes below 0.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "intake/comment_header_finder.h"
#include "intake/stream_error.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spinwatch;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  intake::CommentHeaderFinder finder;
  try {
    for (std::int64_t index = 0; input.size() >= 2; ++index) {
      const std::size_t length = static_cast<unsigned char>(input[0]) |
                                 static_cast<std::size_t>(static_cast<unsigned char>(input[1]))
                                     << 8;
      const std::string_view packet = input.substr(2, length);
      input.remove_prefix(2 + packet.size());
      // Mostly rising, now and then far back or far ahead.
      const std::int64_t granule = length == 0xFFFF ? INT64_MAX : index * 960 - (length & 0x3FF);
      const auto found = finder.packet(packet, granule);
      if (!found) continue;
      if (found->position && *found->position < std::chrono::nanoseconds(0)) std::abort();
      for (const auto& [name, value] : found->metadata) {
        if (!text::is_valid_utf8(name) || !text::is_valid_utf8(value)) std::abort();
        if (name.find('=') != std::string::npos) std::abort();
      }
    }
  } catch (const intake::StreamError&) {
  }
  return 0;
}
