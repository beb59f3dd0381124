#include "intake/packet_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "intake/fake_connection.h"
#include "intake/request_body.h"
#include "intake/stream_error.h"
#include "support/ogg_builder.h"

namespace spinwatch::intake {
namespace {

using testing::FakeConnection;
using testing::OggBuilder;

// The ways a fixture is fed: whole, split once at every offset (either as two
// reads of the connection or as bytes the head reader already held plus the
// rest), and one byte per read; each by a connection that only reads and by
// one that also lets the reader peek at what has arrived.
void for_each_feeding(const std::string& input,
                      const std::function<void(FakeConnection&, std::string prefix)>& run) {
  for (const bool lookahead : {false, true}) {
    SCOPED_TRACE(lookahead ? "with lookahead" : "reads only");
    auto fed = [&](FakeConnection connection, std::string prefix) {
      if (lookahead) connection.with_lookahead();
      run(connection, std::move(prefix));
    };
    {
      SCOPED_TRACE("whole");
      fed(FakeConnection(input), "");
    }
    for (std::size_t split = 1; split < input.size(); ++split) {
      SCOPED_TRACE("split at " + std::to_string(split));
      fed(FakeConnection(input, {split}), "");
      fed(FakeConnection(input.substr(split)), input.substr(0, split));
    }
    {
      SCOPED_TRACE("byte by byte");
      fed(FakeConnection::byte_by_byte(input), "");
    }
  }
}

struct LacingCase {
  const char* name;
  OggBuilder stream;
  std::vector<std::size_t> sizes;          // the packets expected, in order
  std::size_t cut_at = std::string::npos;  // the stream ends here, if set
};

std::vector<LacingCase> lacing_cases() {
  OggBuilder::PageFields odd_fields{};
  odd_fields.flags = 0xFF;
  odd_fields.serial = 7;
  odd_fields.sequence = 90;
  odd_fields.crc = 0xDEADBEEF;
  OggBuilder::PageFields other_stream{};
  other_stream.flags = 0x04;
  other_stream.serial = 99;
  other_stream.sequence = 3;
  other_stream.crc = 1;

  OggBuilder three_then_cut = OggBuilder().page({100, 50, 30});
  const std::size_t body_start = three_then_cut.bytes.size() - 180;

  return {
      {"empty stream", OggBuilder(), {}},
      {"one packet of 30", OggBuilder().page({30}), {30}},
      {"255 then 0 ends on the page", OggBuilder().page({255, 0}), {255}},
      {"255, 45, 40", OggBuilder().page({255, 45, 40}), {300, 40}},
      {"100, 0, 7 with an empty packet", OggBuilder().page({100, 0, 7}), {100, 0, 7}},
      {"packet continued on the next page",
       OggBuilder().page({10, 255, 255}).page({100, 5}),
       {10, 610, 5}},
      {"all-255 pages and an empty page carry the packet on",
       OggBuilder().page({255}).page({}).page({255, 255}).page({80, 3}),
       {845, 3}},
      {"carried bytes ended by an empty segment", OggBuilder().page({255}).page({0}), {255}},
      {"flags, serials, checksums and sequence gaps are ignored",
       OggBuilder().page({255}, odd_fields).page({1, 2}, other_stream).page({4}, odd_fields),
       {256, 2, 4}},
      {"stream ends inside a body after 120 bytes", three_then_cut, {100, 20, 0}, body_start + 120},
      {"stream ends right after a page that ended in 255", OggBuilder().page({20, 255}), {20}},
  };
}

TEST(ParsePages, DeliversEachPacketOnceItsLastByteHasArrived) {
  for (const LacingCase& c : lacing_cases()) {
    SCOPED_TRACE(c.name);
    const std::string input = c.stream.bytes.substr(0, c.cut_at);
    for_each_feeding(input, [&](FakeConnection& connection, std::string prefix) {
      const std::size_t held = prefix.size();
      RequestBody body(connection, std::move(prefix));
      PacketSequence packets = parse_pages(body);
      std::string all;
      std::vector<std::size_t> sizes;
      while (std::optional<std::string_view> packet = packets.next()) {
        // No read-ahead: the connection has given up nothing past this
        // packet. Reading only, it has given up the packet's last byte;
        // peeking, it may still hold bytes the reader has already seen.
        const std::size_t end =
            std::max(std::min(c.stream.packet_ends.at(sizes.size()), input.size()), held);
        if (connection.peeks() == 0) {
          ASSERT_EQ(held + connection.consumed(), end);
        } else {
          ASSERT_LE(held + connection.consumed(), end);
        }
        // Delivered without waiting for anything after its last byte.
        ASSERT_LE(connection.arrived(), connection.piece_end(end - held));
        sizes.push_back(packet->size());
        all += *packet;
      }
      EXPECT_EQ(sizes, c.sizes);
      for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(static_cast<unsigned char>(all[i]), i % 251) << "packet byte " << i;
      }
      EXPECT_EQ(held + connection.consumed(), std::max(input.size(), held));
      EXPECT_FALSE(packets.next());
    });
  }
}

struct FailureCase {
  const char* name;
  std::string stream;
  std::size_t packets_before;
  const char* message;
};

TEST(ParsePages, FailsAtThePullThatMeetsABrokenPage) {
  OggBuilder::PageFields foreign{};
  foreign.capture = "OggT";
  OggBuilder::PageFields version_one{};
  version_one.version = 1;
  const std::string good = OggBuilder().page({30}).bytes;
  const std::string next_header = OggBuilder().page({5, 5, 5, 5, 5}).bytes;

  const FailureCase cases[] = {
      {"not Ogg at all", "GET / HTTP/1.0\r\n\r\nsome more bytes", 0, "Not a valid ogg file!"},
      {"capture pattern after a good page", good + OggBuilder().page({1}, foreign).bytes, 1,
       "Not a valid ogg file!"},
      {"version 1 after a good page", good + OggBuilder().page({1}, version_one).bytes, 1,
       "Not a valid ogg file!"},
      {"ends after 10 header bytes", good + next_header.substr(0, 10), 1,
       "Ogg stream ended inside a page header (10 of 27 bytes arrived)"},
      {"ends inside the segment table", good + next_header.substr(0, 27 + 3), 1,
       "Ogg stream ended inside a segment table (3 of 5 lacing values arrived)"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    for_each_feeding(c.stream, [&](FakeConnection& connection, std::string prefix) {
      RequestBody body(connection, std::move(prefix));
      PacketSequence packets = parse_pages(body);
      for (std::size_t i = 0; i < c.packets_before; ++i) ASSERT_TRUE(packets.next());
      try {
        packets.next();
        ADD_FAILURE() << "no failure";
      } catch (const StreamError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      const std::size_t reads = connection.reads();
      EXPECT_FALSE(packets.next()) << "a failed sequence gives nothing more";
      EXPECT_EQ(connection.reads(), reads) << "a failed sequence reads nothing more";
    });
  }
}

TEST(ParsePages, ServesWhatHasArrivedFromLooksAheadAndWaitsOnlyForWhatIsMissing) {
  const OggBuilder stream = OggBuilder().page({255, 45, 40}).page({10, 255, 255}).page({100, 5});
  // Everything arrives at once: one wait, then looks ahead serve every packet,
  // and only the end of the stream is waited for again (by the one read that
  // learns of it).
  FakeConnection whole(stream.bytes);
  whole.with_lookahead();
  {
    RequestBody body(whole, "");
    PacketSequence packets = parse_pages(body);
    std::size_t count = 0;
    while (packets.next()) ++count;
    EXPECT_EQ(count, 5u);
  }
  EXPECT_EQ(whole.waits(), 2u);
  EXPECT_EQ(whole.reads(), 1u);
  EXPECT_EQ(whole.consumed(), stream.bytes.size());

  // The fourth packet's last 7 bytes arrive later: the reader serves what it
  // has seen, waits once for the next piece, looks at it, and delivers the
  // packet without waiting for what follows and without consuming past it.
  const std::size_t fourth_end = stream.packet_ends.at(3);
  FakeConnection split(stream.bytes, {fourth_end - 7, fourth_end, fourth_end + 1});
  split.with_lookahead();
  RequestBody body(split, "");
  PacketSequence packets = parse_pages(body);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(packets.next());
  const std::size_t waits = split.waits();
  const std::optional<std::string_view> fourth = packets.next();
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->size(), 610u);
  EXPECT_EQ(split.waits(), waits + 1);
  EXPECT_EQ(split.reads(), 0u);
  EXPECT_LE(split.consumed(), fourth_end);
  EXPECT_EQ(split.arrived(), fourth_end);
}

// Records the size of every read, to show how the reader asks for bytes.
class RecordingStream : public ByteSource {
 public:
  explicit RecordingStream(std::string input) : input_(std::move(input)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    sizes.push_back(size);
    const std::size_t count = std::min(size, input_.size() - position_);
    input_.copy(buffer, count, position_);
    position_ += count;
    return count;
  }
  std::vector<std::size_t> sizes;

 private:
  std::string input_;
  std::size_t position_ = 0;
};

TEST(ParsePages, FetchesThePartOfAPacketOnOnePageWithOneRead) {
  RecordingStream stream(
      OggBuilder().page({255, 45, 40}).page({10, 255, 255}).page({100, 5}).bytes);
  PacketSequence packets = parse_pages(stream);
  EXPECT_TRUE(stream.sizes.empty()) << "nothing is read before the first pull";
  while (packets.next()) {
  }
  const std::vector<std::size_t> expected{27, 3, 300, 40, 27, 3, 10, 510, 27, 2, 100, 5, 27};
  EXPECT_EQ(stream.sizes, expected);
}

// Pages whose lacing values are all 255, each carrying 255 * 255 bytes, then
// a last page that ends the packet with `tail` more bytes.
std::string long_packet_stream(std::size_t full_pages, std::size_t tail) {
  OggBuilder builder;
  for (std::size_t i = 0; i < full_pages; ++i) builder.page(std::vector<int>(255, 255));
  std::vector<int> last(tail / 255, 255);
  last.push_back(static_cast<int>(tail % 255));
  return builder.page(last).bytes;
}

TEST(ParsePages, BoundsAPacketAssembledAcrossPagesAt16MiB) {
  constexpr std::size_t page_body = 255 * 255;
  const std::size_t full_pages = MAX_PACKET_SIZE / page_body;
  const std::size_t rest = MAX_PACKET_SIZE - full_pages * page_body;

  {
    SCOPED_TRACE("exactly 16 MiB");
    RecordingStream stream(long_packet_stream(full_pages, rest));
    PacketSequence packets = parse_pages(stream);
    std::optional<std::string_view> packet = packets.next();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->size(), MAX_PACKET_SIZE);
  }
  for (std::size_t extra : {std::size_t{1}, page_body}) {
    SCOPED_TRACE("16 MiB and " + std::to_string(extra) + " bytes");
    const std::string input = extra == 1 ? long_packet_stream(full_pages, rest + 1)
                                         : long_packet_stream(full_pages + 1, 0);
    RecordingStream stream(input);
    PacketSequence packets = parse_pages(stream);
    try {
      packets.next();
      ADD_FAILURE() << "no failure";
    } catch (const StreamError& e) {
      EXPECT_STREQ(e.what(), "Ogg packet larger than 16 MiB");
    }
    // Refused before the body that would pass the bound was read.
    EXPECT_EQ(stream.sizes.back(), extra == 1 ? (rest + 1) / 255 + 1 : 255u);
  }
}

}  // namespace
}  // namespace spinwatch::intake
