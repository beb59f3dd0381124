// Throughput of the intake on a recorded broadcast held in memory: packets
// cut from the pages alone, and the whole SOURCE handler with one callback.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "intake/packet_sequence.h"
#include "intake/request_body.h"
#include "intake/request_handler.h"
#include "platform/connection.h"

namespace {

using namespace spinwatch;

// A three-track chained stream repeated until it fills about 64 MiB.
const std::string& stream() {
  // The lambda runs once, on the first call, and both benchmarks make that call before their timed
  // loops, so neither file reading nor repetition is measured.
  static const std::string bytes = [] {
    std::ifstream file(SPINWATCH_SOURCE_DIR "/tests/fixtures/three-tracks-chained.ogg",
                       std::ios::binary);
    const std::string once(std::istreambuf_iterator<char>(file), {});
    // Whole copies are appended until the size reaches the limit, so the result can pass 64 MiB by
    // less than one copy. An unreadable file leaves `once` empty, and the loop then stops at once
    // instead of running forever.
    std::string repeated;
    while (!once.empty() && repeated.size() < (64u << 20)) repeated += once;
    return repeated;
  }();
  return bytes;
}

// Hands out the bytes as fast as a socket with everything already buffered.
class MemoryConnection : public platform::Connection {
 public:
  explicit MemoryConnection(const std::string& input) : input_(input) {}
  std::size_t read_some(char* buffer, std::size_t size) override {
    // position_ never passes the input's size, so the subtraction cannot wrap. Once everything is
    // handed out, count is 0, which marks the end of input.
    const std::size_t count = std::min(size, input_.size() - position_);
    std::memcpy(buffer, input_.data() + position_, count);
    position_ += count;
    return count;
  }
  void write_all(const char*, std::size_t) override {}

 private:
  // Held by reference, so the input must outlive the connection; both benchmarks keep it outside
  // the loop.
  const std::string& input_;
  std::size_t position_ = 0;
};

void BM_ParsePages(benchmark::State& state) {
  const std::string& input = stream();
  std::size_t packets = 0;
  for (auto _ : state) {
    // position_ only moves forward, so every iteration needs a new connection to read from the
    // start.
    MemoryConnection connection(input);
    intake::RequestBody body(connection, "");
    intake::PacketSequence sequence = intake::parse_pages(body);
    while (auto packet = sequence.next()) {
      benchmark::DoNotOptimize(packet->data());
      ++packets;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["packets/s"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParsePages)->Unit(benchmark::kMillisecond);

void BM_HandleSource(benchmark::State& state) {
  // The blank line ends the request head, and the stream follows as the body.
  const std::string input = "SOURCE /live HTTP/1.0\r\nHost: x\r\n\r\n" + stream();
  std::size_t lists = 0;
  // The comparison adds 1 for a list with fields and 0 for an empty one, summed over all
  // iterations.
  const intake::CallbackList callbacks{[&](const MetadataList& list) { lists += !list.empty(); }};
  const intake::RequestHandlerFactory factory = intake::create_request_handler(callbacks);
  for (auto _ : state) {
    MemoryConnection connection(input);
    factory(connection)->handle();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["comment headers/s"] =
      benchmark::Counter(static_cast<double>(lists), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandleSource)->Unit(benchmark::kMillisecond);

}  // namespace
