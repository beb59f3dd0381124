// Reads arbitrary bytes as the body of an MP3 stream with ICY metadata: the
// first byte gives the metadata interval, the second the piece size. The
// blocks come out the same whatever the pieces, none is longer than 16 x 255
// bytes, and each one's title, if any, gives valid UTF-8 fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "intake/icy_metadata.h"
#include "text/utf8.h"

namespace {

using namespace spinwatch;

std::vector<std::string> blocks_of(std::size_t metaint, std::string_view stream,
                                   std::size_t piece) {
  intake::IcyDeinterleaver reader(metaint);
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    std::string_view bytes = stream.substr(at, piece);
    while (!bytes.empty()) {
      const std::size_t used = reader.feed(bytes);
      if (used == 0 || used > bytes.size()) std::abort();  // no progress, or past the piece
      bytes.remove_prefix(used);
      if (const auto block = reader.block()) {
        if (block->size() > intake::IcyDeinterleaver::MAX_BLOCK) std::abort();
        blocks.emplace_back(*block);
      }
    }
  }
  return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t metaint = data[0] + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::vector<std::string> whole = blocks_of(metaint, stream, stream.size() + 1);
  if (blocks_of(metaint, stream, data[1] % 32 + 1) != whole) std::abort();
  for (const std::string& block : whole) {
    const std::optional<std::string> title = intake::stream_title(block);
    if (!title) continue;
    if (title->size() > block.size()) std::abort();
    for (const auto& field : intake::title_metadata(*title)) {
      if (!text::is_valid_utf8(field.second)) std::abort();
    }
  }
  // The block reader is one way in; the title reader takes any bytes too.
  if (const std::optional<std::string> title = intake::stream_title(stream)) {
    for (const auto& field : intake::title_metadata(*title)) {
      if (!text::is_valid_utf8(field.second)) std::abort();
    }
  }
  return 0;
}
