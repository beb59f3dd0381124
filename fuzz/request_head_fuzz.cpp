// Reads arbitrary bytes as a request head, whole and in two pieces: the
// outcome is the same either way, and the head never passes its size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "intake/request_head.h"

namespace {

using spinwatch::intake::RequestHeadReader;

struct Outcome {
  RequestHeadReader::State state;
  std::size_t used;
  std::string method, target, version, error;
  bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view input, std::size_t split) {
  RequestHeadReader reader;
  std::size_t used = reader.feed(input.substr(0, split));
  used += reader.feed(input.substr(split));
  return {reader.state(), used, reader.head().method, reader.head().target,
          reader.head().version, reader.error()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = read(input, input.size());
  if (!(whole == read(input, data[0] % (input.size() + 1)))) std::abort();
  if (whole.used > RequestHeadReader::MAX_HEAD_SIZE + 1) std::abort();
  return 0;
}
