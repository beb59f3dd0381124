// Reads arbitrary bytes as a server's reply to a listener, whole and in two
// pieces: the head reader's outcome is the same either way and it never
// passes its size limit. Then plays the same bytes to the stream follower as
// the server's side of one visit, handed out in small pieces: only
// std::exception may come out (a redirect leads to the same bytes again, so
// all five are followed), and every reported field is valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "intake/reply_head.h"
#include "intake/stream_follower.h"
#include "platform/connection.h"
#include "text/utf8.h"

namespace {

using namespace spinwatch;
using intake::ReplyHeadReader;

struct Outcome {
  ReplyHeadReader::State state;
  std::size_t used;
  int status;
  std::string reason, error;
  bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view input, std::size_t split) {
  ReplyHeadReader reader;
  std::size_t used = reader.feed(input.substr(0, split));
  used += reader.feed(input.substr(used));
  return {reader.state(), used, reader.status(), reader.reason(), reader.error()};
}

class PieceConnection : public platform::Connection {
 public:
  PieceConnection(std::string_view input, std::size_t piece) : input_(input), piece_(piece) {}
  std::size_t read_some(char* buffer, std::size_t size) override {
    if (ended_) std::abort();  // read again after the server had ended
    const std::size_t count = std::min({size, piece_, input_.size()});
    std::memcpy(buffer, input_.data(), count);
    input_.remove_prefix(count);
    ended_ = count == 0;
    return count;
  }
  void write_all(const char*, std::size_t) override {}

 private:
  std::string_view input_;
  std::size_t piece_;
  bool ended_ = false;
};

void visit(std::string_view input, std::size_t piece) {
  const intake::CallbackList callbacks{[](const MetadataList& metadata) {
    for (const auto& field : metadata) {
      if (!text::is_valid_utf8(field.first) || !text::is_valid_utf8(field.second)) std::abort();
    }
  }};
  std::ostringstream errors;
  intake::StreamFollower follower(
      intake::parse_stream_url("http://radio:8000/live"), callbacks, errors,
      [&](const intake::StreamUrl&) { return std::make_unique<PieceConnection>(input, piece); },
      [](std::chrono::milliseconds) {});
  try {
    follower.visit();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = read(input, input.size());
  if (!(whole == read(input, data[0] % (input.size() + 1)))) std::abort();
  if (whole.used > ReplyHeadReader::MAX_HEAD_SIZE + 1) std::abort();
  visit(input, data[0] % 64 + 1);
  return 0;
}
