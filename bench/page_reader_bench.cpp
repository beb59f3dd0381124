// The packet reader in memory against libogg, on the same bytes in the same
// process: a recorded three-track broadcast repeated to 4 MiB and to 256 MiB.
// Each parser runs --runs times, interleaved, and its best time counts. Prints
// packets per second for both and their ratio; exits 1 when the reader is not
// at least --goal times as fast as libogg, or when the two disagree on the
// packets.
//
//   page_reader_bench [--runs N] [--goal X] [--mib A,B,...] [--fixture FILE]
#include <ogg/ogg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "intake/byte_source.h"
#include "intake/packet_sequence.h"

namespace {

using spinwatch::intake::ByteSource;
using spinwatch::intake::PacketSequence;

// The length is given as 7: one byte of value 3 and the six letters.
constexpr std::string_view COMMENT_SIGNATURE{"\x03vorbis", 7};

struct Counts {
  long long packets = 0;
  long long comments = 0;
  long long comment_bytes = 0;  // so that the packets' bytes are used
  // Compares all three totals; main uses this to decide whether the parsers agree.
  bool operator==(const Counts&) const = default;
};

// A buffer read from start to end, as the reader reads a connection body.
class MemoryStream : public ByteSource {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  std::optional<std::string_view> view(std::size_t size) override {
    // All or nothing: when fewer than size bytes remain, the position stays put and read can still
    // take them. With 10 bytes and position 3, view(4) moves to 7 and returns the bytes from 3 up
    // to 7.
    if (size > bytes_.size() - position_) return std::nullopt;
    position_ += size;
    return bytes_.substr(position_ - size, size);
  }

 private:
  // Not owned: the views handed out point straight into the caller's buffer, which must outlive
  // them.
  std::string_view bytes_;
  std::size_t position_ = 0;
};

Counts run_spinwatch(std::string_view bytes) {
  Counts counts;
  MemoryStream stream(bytes);
  PacketSequence packets = spinwatch::intake::parse_pages(stream);
  while (const auto packet = packets.next()) {
    ++counts.packets;
    if (packet->starts_with(COMMENT_SIGNATURE)) {
      ++counts.comments;
      counts.comment_bytes += static_cast<long long>(packet->size());
    }
  }
  return counts;
}

// As the peer tool does it: 64 KiB chunks into the sync layer, pages into a
// stream state that is reset when the serial number changes.
Counts run_libogg(std::string_view bytes) {
  Counts counts;
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  // Makes the first page reset the stream even when its serial is 0, the number the state was
  // initialised with.
  bool have_stream = false;
  ogg_sync_init(&sync);
  ogg_stream_init(&stream, 0);
  constexpr std::size_t CHUNK = 64 * 1024;
  for (std::size_t offset = 0; offset < bytes.size();) {
    const std::size_t size = std::min(CHUNK, bytes.size() - offset);
    // libogg lends space inside its own buffer, and the copied bytes count only after
    // ogg_sync_wrote reports them.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
    std::memcpy(buffer, bytes.data() + offset, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));
    offset += size;
    int result;
    // One chunk can complete several pages, so they are drained until 0 asks for more data. A
    // negative result means bytes were skipped to find a page, and a later call may still succeed.
    while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
      if (result < 0) continue;
      const int serial = ogg_page_serialno(&page);
      // Each chained track has its own serial, and pagein refuses a page whose serial differs from
      // the stream's, so the reset must come first.
      if (!have_stream || serial != stream.serialno) {
        ogg_stream_reset_serialno(&stream, serial);
        have_stream = true;
      }
      if (ogg_stream_pagein(&stream, &page) != 0) continue;
      while ((result = ogg_stream_packetout(&stream, &packet)) != 0) {
        // A negative result reports a gap in the data, not a packet, so it is not counted.
        if (result < 0) continue;
        ++counts.packets;
        // packet.packet points into libogg's memory, so the view is used before the next libogg
        // call.
        const std::string_view view(reinterpret_cast<const char*>(packet.packet),
                                    static_cast<std::size_t>(packet.bytes));
        if (view.starts_with(COMMENT_SIGNATURE)) {
          ++counts.comments;
          counts.comment_bytes += packet.bytes;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return counts;
}

// Both parsers go through the same timing code. Their setup and cleanup fall inside the measured
// time, and counts is overwritten on every run.
double seconds_of(Counts (*parser)(std::string_view), std::string_view bytes, Counts& counts) {
  const auto start = std::chrono::steady_clock::now();
  counts = parser(bytes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string repeated_to(const std::string& once, std::size_t mib) {
  std::string bytes;
  // Room for one extra copy keeps the last append from reallocating: a 3 MiB fixture and a 4 MiB
  // goal give 6 MiB within 7 reserved. The loop below needs a non-empty `once`, which main checks
  // first.
  bytes.reserve(mib * 1024 * 1024 + once.size());
  while (bytes.size() < mib * 1024 * 1024) bytes += once;  // whole repetitions
  return bytes;
}

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--runs N] [--goal X] [--mib A,B,...] [--fixture FILE]\n",
               program);
  // Status 2 keeps a bad call apart from a missed goal, which exits 1.
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double goal = 3.0;
  std::vector<std::size_t> sizes{4, 256};
  std::string fixture = SPINWATCH_SOURCE_DIR "/tests/fixtures/three-tracks-chained.ogg";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so a last argument without one ends in the usage text, whatever
    // its name.
    if (i + 1 >= argc) usage(argv[0]);
    const char* value = argv[++i];
    if (arg == "--runs") {
      // atoi gives 0 for text that is not a number, so this becomes one run; with none, the best
      // times would keep their starting value.
      runs = std::max(1, std::atoi(value));
    } else if (arg == "--goal") {
      goal = std::atof(value);
    } else if (arg == "--mib") {
      sizes.clear();
      for (std::string_view rest = value; !rest.empty();) {
        // Without a comma, find gives npos, which is clamped to the rest's length. For "4,256" the
        // first pass stores 4 and drops two characters; the second stores 256 and drops all three,
        // which ends the loop.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        sizes.push_back(std::strtoull(std::string(rest.substr(0, comma)).c_str(), nullptr, 10));
        rest.remove_prefix(std::min(comma + 1, rest.size()));
      }
    } else if (arg == "--fixture") {
      fixture = value;
    } else {
      usage(argv[0]);
    }
  }
  std::ifstream file(fixture, std::ios::binary);
  const std::string once(std::istreambuf_iterator<char>(file), {});
  if (once.empty()) {
    std::fprintf(stderr, "page_reader_bench: cannot read the fixture %s\n", fixture.c_str());
    return 2;
  }

  bool all_met = true;
  for (const std::size_t mib : sizes) {
    const std::string bytes = repeated_to(once, mib);
    // Larger than any real time, so the first run replaces it.
    double best_ours = 1e300;
    double best_libogg = 1e300;
    Counts ours;
    Counts theirs;
    for (int run = 0; run < runs; ++run) {
      best_ours = std::min(best_ours, seconds_of(run_spinwatch, bytes, ours));
      best_libogg = std::min(best_libogg, seconds_of(run_libogg, bytes, theirs));
    }
    // The real size, which can exceed the requested mib because only whole copies are used.
    const double mib_size = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    // The counts are from a single run, so they are divided by a single run's time.
    const double ours_rate = static_cast<double>(ours.packets) / best_ours;
    const double libogg_rate = static_cast<double>(theirs.packets) / best_libogg;
    const double ratio = ours_rate / libogg_rate;
    fmt::print(
        "parse {:.0f} MiB: libogg {:.0f} MiB/s {:.1f} M packets/s; spinwatch {:.0f} MiB/s "
        "{:.1f} M packets/s; packets={} comments={}\n",
        mib_size, mib_size / best_libogg, libogg_rate / 1e6, mib_size / best_ours, ours_rate / 1e6,
        ours.packets, ours.comments);
    const bool agree = ours == theirs;
    // A disagreement misses the goal however fast the reader was.
    const bool met = agree && ratio >= goal;
    fmt::print("ratio parse_{}MiB spinwatch/libogg packets/s = {:.2f} (goal >= {:.1f}) {}\n", mib,
               ratio, goal, met ? "MET" : "MISSED");
    if (!agree) {
      fmt::print(
          "  the parsers disagree: libogg packets={} comments={} bytes={}, spinwatch "
          "packets={} comments={} bytes={}\n",
          theirs.packets, theirs.comments, theirs.comment_bytes, ours.packets, ours.comments,
          ours.comment_bytes);
    }
    // A miss does not stop the loop, so the remaining sizes are still measured and printed.
    all_met = all_met && met;
  }
  std::fflush(stdout);
  return all_met ? 0 : 1;
}
