/*
 * Checks the path from the packets of an Ogg stream to the metadata in them, for Vorbis, Opus and
 * FLAC. Packets go one by one into a finder, which remembers the last codec head it saw and so
 * knows whether a later packet is a comment header or audio. The builders make well-formed
 * packets, and the tests then reorder, shorten or patch them. The reading of the identification
 * packet itself is tested separately at the end.
 */
#include "intake/comment_header_finder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "intake/identification_header.h"
#include "intake/stream_error.h"
#include "support/ogg_builder.h"

namespace spinwatch::intake {
namespace {

using namespace std::string_literals;
using namespace testing;

// The lists that a finder gives for these packets, fed in order.
std::vector<MetadataList> found_in(const std::vector<std::string>& packets) {
  // One finder takes the whole list, since what a packet means depends on the ones before it.
  CommentHeaderFinder finder;
  std::vector<MetadataList> lists;
  for (const std::string& packet : packets) {
    if (auto found = finder.packet(packet, 0)) lists.push_back(found->metadata);
  }
  return lists;
}

// The second argument is the number of header packets the head announces; 0 leaves it open, so
// only a last-block mark or an audio frame ends the headers.
const std::string FLAC_HEAD = flac_head_packet(44100, 0);
// The type byte holds the block type in its low seven bits, 4 for comments, and the last-block
// mark in its high bit: 0x84 is a comment block that is also the last.
std::string flac_comments(std::uint8_t type, const std::vector<std::string>& comments) {
  return flac_block(type, comment_body(comments));
}
// Begins with the sync code of a FLAC frame. Its first byte, 0xFF, is no valid block type, which
// tells audio from a header block.
const std::string FLAC_FRAME = "\xff\xf8\x69\x08"s + std::string(20, 'x');

struct FinderCase {
  const char* name;
  std::vector<std::string> packets;
  std::vector<MetadataList> expected;
};

// An Opus head allows one tags packet, and a new head allows another. A FLAC head allows blocks
// until one is marked last, the announced count is used up or a frame comes: with a count of 1,
// the type 1 block uses it up and the comments after it are audio. A Vorbis comment header is
// taken in any state and leaves that state alone, so "v" is followed by "o".
TEST(CommentHeaderFinder, ReadsTheCommentHeaderOfEachCodecInItsOwnLink) {
  const MetadataList ab{{"artist", "A"}, {"title", "B"}};
  const FinderCase cases[] = {
      {"Opus: names mapped as in Vorbis, values untouched",
       {opus_head_packet(312), opus_tags_packet({"ARTIST=A", "Date=2026", "TITLE= a=b "}),
        "\xf8\x01OpusTags"s},
       {{{"artist", "A"}, {"year", "2026"}, {"title", " a=b "}}}},
      {"Opus: tags without a head, and a second tags packet, are audio",
       {opus_tags_packet({"TITLE=no"}), opus_head_packet(0),
        opus_tags_packet({"ARTIST=A", "TITLE=B"}), opus_tags_packet({"TITLE=no"}),
        opus_head_packet(0), opus_tags_packet({"TITLE=again"})},
       {ab, {{"title", "again"}}}},
      {"FLAC as ffmpeg writes it: one header packet, marked last",
       {flac_head_packet(44100, 1), flac_comments(0x84, {"ARTIST=A", "TITLE=B"}), FLAC_FRAME},
       {ab}},
      {"FLAC as flac writes it: comments, seek table, padding",
       {flac_head_packet(44100, 3), flac_comments(4, {"ARTIST=A", "TITLE=B"}),
        flac_block(3, std::string(18, '\0')), flac_block(0x81, std::string(8, '\0')),
        flac_comments(4, {"TITLE=audio"})},
       {ab}},
      {"FLAC: blocks of other types, then comments, count not announced",
       {FLAC_HEAD, flac_block(6, "picture"), flac_block(2, "app"), flac_comments(0x84, {"TITLE=B"}),
        flac_comments(0x84, {"TITLE=audio"})},
       {{{"title", "B"}}}},
      {"FLAC: no type-4 packet after the announced count",
       {flac_head_packet(44100, 1), flac_block(1, "pad"), flac_comments(0x84, {"TITLE=audio"})},
       {}},
      {"FLAC: an audio frame ends the headers",
       {FLAC_HEAD, FLAC_FRAME, flac_comments(4, {"TITLE=audio"})},
       {}},
      {"FLAC: no block without the first packet",
       {flac_comments(0x84, {"TITLE=no"}), identification_packet(44100),
        flac_comments(0x84, {"TITLE=no"})},
       {}},
      {"a new link of another codec ends what the last one expected",
       {opus_head_packet(0), identification_packet(44100), opus_tags_packet({"TITLE=no"}),
        FLAC_HEAD, identification_packet(44100), flac_comments(0x84, {"TITLE=no"})},
       {}},
      {"a Vorbis comment header counts wherever it lies",
       {opus_head_packet(0), comment_packet({"TITLE=v"}), opus_tags_packet({"TITLE=o"}), FLAC_HEAD,
        comment_packet({"TITLE=v2"}), flac_comments(0x84, {"TITLE=f"}),
        comment_packet({"TITLE=v3"})},
       {{{"title", "v"}},
        {{"title", "o"}},
        {{"title", "v2"}},
        {{"title", "f"}},
        {{"title", "v3"}}}},
  };
  for (const FinderCase& c : cases) {
    EXPECT_EQ(found_in(c.packets), c.expected) << c.name;
  }
}

// The block's length bounds what is read of it: a comment that runs past the
// block keeps the bytes up to its end, as one past a packet's end does.
TEST(CommentHeaderFinder, ReadsAFlacBlockUpToItsLength) {
  std::string block = flac_comments(0x84, {"TITLE=whole"});
  // Bytes 1 to 3 hold the length, highest byte first, so this lowers it from 23 to 21 while the
  // packet keeps all its bytes.
  block[3] = static_cast<char>(block[3] - 2);  // the block ends before "le"
  EXPECT_EQ(found_in({FLAC_HEAD, block}), (std::vector<MetadataList>{{{"title", "who"}}}));
  // A length that claims more than the packet holds reads what there is.
  block = flac_comments(0x84, {"TITLE=t"});
  // The highest length byte now claims more than eight million bytes.
  block[1] = '\x7f';
  EXPECT_EQ(found_in({FLAC_HEAD, block}), (std::vector<MetadataList>{{{"title", "t"}}}));
}

// Offsets count from the start of the packet, so each codec's prefix shifts them: 8 bytes for
// Opus, 4 for FLAC, 7 for Vorbis. Six bytes of an Opus body hold the vendor length and 2 bytes of
// the count, which begins at 8 + 4 = 12.
TEST(CommentHeaderFinder, ACommentHeaderCutShortSaysWhichCodecsItIs) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{opus_head_packet(0), "OpusTags"},
       "Opus comment header cut short: the vendor length at byte 8 of the packet is missing (0 of "
       "4 bytes present)"},
      {{opus_head_packet(0), "OpusTags" + comment_body({"A=1"}).substr(0, 6)},
       "Opus comment header cut short: the comment count at byte 12 of the packet is missing (2 "
       "of 4 bytes present)"},
      {{FLAC_HEAD, flac_block(0x84, "\x00\x00"s)},
       "FLAC comment block cut short: the vendor length at byte 4 of the packet is missing (2 of 4 "
       "bytes present)"},
      // The block says 6 bytes; the packet holds more, but they are not the block's.
      {{FLAC_HEAD, flac_block(0x84, "\0\0\0\0\1\0"s) + "\0\0"s},
       "FLAC comment block cut short: the comment count at byte 8 of the packet is missing (2 of "
       "4 bytes present)"},
      {{comment_packet({}).substr(0, 9)},
       "Vorbis comment header cut short: the vendor length at byte 7 of the packet is missing (2 "
       "of 4 bytes present)"},
  };
  for (const auto& [packets, message] : cases) {
    try {
      found_in(packets);
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the other cases still run.
      ADD_FAILURE() << "no failure for " << message;
    } catch (const StreamError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(ReadIdentification, TellsTheCodecAndTheRateOfItsGranules) {
  struct Case {
    const char* name;
    std::string packet;
    std::optional<Codec> codec;
    std::uint32_t rate = 0, pre_skip = 0, header_packets = 0;
  };
  // Byte 5 is the major version of the mapping, after 0x7F and "FLAC"; the "fLaC" marker patched
  // below begins at byte 9.
  std::string flac_v2 = flac_head_packet(44100, 1);
  flac_v2[5] = 2;
  std::string no_marker = flac_head_packet(44100, 1);
  no_marker[9] = 'F';
  const Case cases[] = {
      {"Vorbis", identification_packet(22050), Codec::vorbis, 22050},
      {"Opus: 48 kHz whatever the input rate", opus_head_packet(3840), Codec::opus, 48000, 3840},
      {"FLAC: the rate's 20 bits", flac_head_packet(96000, 3), Codec::flac, 96000, 0, 3},
      {"FLAC: the largest rate", flac_head_packet(0xFFFFF, 0), Codec::flac, 0xFFFFF},
      {"Vorbis cut short", identification_packet(44100).substr(0, 15), std::nullopt},
      {"Opus cut short", opus_head_packet(0).substr(0, 18), std::nullopt},
      {"FLAC cut short", flac_head_packet(44100, 1).substr(0, 50), std::nullopt},
      {"FLAC mapping 2.0", flac_v2, std::nullopt},
      {"FLAC without its marker", no_marker, std::nullopt},
      {"a comment header", opus_tags_packet({}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Identification> found = read_identification(c.packet);
    // Must stop the test on a mismatch: past it, a found result means that the case has a codec to
    // dereference.
    ASSERT_EQ(found.has_value(), c.codec.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->codec, *c.codec) << c.name;
    EXPECT_EQ(found->granule_rate, c.rate) << c.name;
    EXPECT_EQ(found->pre_skip, c.pre_skip) << c.name;
    EXPECT_EQ(found->header_packets, c.header_packets) << c.name;
  }
}

}  // namespace
}  // namespace spinwatch::intake
