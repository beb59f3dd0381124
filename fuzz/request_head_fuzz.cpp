// Reads arbitrary bytes as a request head, whole and in two pieces: the
// outcome is the same either way, and the head never passes its size limit.
// Then serves the same bytes through the request handler on an in-memory
// connection that hands them out in small pieces: only StreamError may come
// out, every reply is an HTTP/1.0 status line, and every reported field is
// valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "intake/request_handler.h"
#include "intake/request_head.h"
#include "intake/stream_error.h"
#include "platform/connection.h"
#include "text/utf8.h"

namespace {

using namespace spinwatch;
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
  return {reader.state(),        used,          reader.head().method, reader.head().target,
          reader.head().version, reader.error()};
}

class PieceConnection : public platform::Connection {
 public:
  PieceConnection(std::string_view input, std::size_t piece) : input_(input), piece_(piece) {}
  std::size_t read_some(char* buffer, std::size_t size) override {
    if (ended_) std::abort();  // read again after the peer had ended
    const std::size_t count = std::min({size, piece_, input_.size()});
    std::memcpy(buffer, input_.data(), count);
    input_.remove_prefix(count);
    ended_ = count == 0;
    return count;
  }
  void write_all(const char* data, std::size_t size) override { written_.append(data, size); }
  const std::string& written() const { return written_; }

 private:
  std::string_view input_;
  std::size_t piece_;
  bool ended_ = false;
  std::string written_;
};

void serve(std::string_view input, std::size_t piece) {
  intake::CallbackList callbacks{[](const MetadataList& metadata) {
    for (const auto& field : metadata) {
      if (!text::is_valid_utf8(field.first) || !text::is_valid_utf8(field.second)) std::abort();
    }
  }};
  PieceConnection connection(input, piece);
  try {
    intake::create_request_handler(callbacks)(connection)->handle();
  } catch (const intake::StreamError&) {
  }
  const std::string& written = connection.written();
  if (!written.empty() && !written.starts_with("HTTP/1.0 ")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = read(input, input.size());
  if (!(whole == read(input, data[0] % (input.size() + 1)))) std::abort();
  if (whole.used > RequestHeadReader::MAX_HEAD_SIZE + 1) std::abort();
  serve(input, data[0] % 64 + 1);
  return 0;
}
