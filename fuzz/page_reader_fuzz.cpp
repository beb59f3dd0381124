// Cuts arbitrary bytes into Ogg packets, fed in two pieces at a split point
// taken from the input: only StreamError may come out, the packets never hold
// more bytes than came in, and the split never changes the outcome.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "intake/packet_sequence.h"
#include "intake/request_body.h"
#include "intake/stream_error.h"
#include "platform/connection.h"

namespace {

using namespace spinwatch::intake;

class PieceConnection : public spinwatch::platform::Connection {
 public:
  PieceConnection(std::string input, std::size_t split) : input_(std::move(input)), split_(split) {}
  std::size_t read_some(char* buffer, std::size_t size) override {
    const std::size_t limit = position_ < split_ ? std::min(split_, input_.size()) : input_.size();
    const std::size_t count = std::min(size, limit - position_);
    input_.copy(buffer, count, position_);
    position_ += count;
    return count;
  }
  void write_all(const char*, std::size_t) override {}
  std::size_t consumed() const { return position_; }

 private:
  std::string input_;
  std::size_t split_;
  std::size_t position_ = 0;
};

struct Outcome {
  std::vector<std::string> packets;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const std::string& input, std::size_t split, std::size_t prefix) {
  PieceConnection connection(input.substr(prefix), split);
  RequestBody body(connection, input.substr(0, prefix));
  PacketSequence sequence = parse_pages(body);
  Outcome outcome;
  std::size_t total = 0;
  try {
    while (auto packet = sequence.next()) {
      total += packet->size();
      if (total > input.size()) std::abort();
      outcome.packets.emplace_back(*packet);
    }
  } catch (const StreamError& e) {
    outcome.failure = e.what();
  }
  if (sequence.next()) std::abort();  // nothing after the end or a failure
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = data[0] % (size - 1);
  const std::size_t prefix = data[1] % (size - 1);
  const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!(run(input, split, 0) == run(input, input.size(), prefix))) std::abort();
  return 0;
}
