/*
 * Builds Vorbis comment header packets in memory and checks the name and value pairs that
 * parse_comment() makes of them. u32() and packet() assemble the bytes, and parse() hands them
 * over through a PacketCursor placed behind the signature. Unusable comments are skipped and a
 * last comment that is cut off is read as far as it goes, whereas a missing length or count has to
 * throw a StreamError, whose full text is compared.
 */
#include "intake/comment_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "intake/stream_error.h"

namespace spinwatch::intake {
namespace {

using namespace std::string_literals;

// Gives the value as four bytes, lowest first, as the header stores its lengths: 1000 is 0x3E8 and
// becomes E8 03 00 00.
std::string u32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// A comment header packet: signature, vendor, count and comments. `count`
// overrides the number announced; `tail` follows the last comment.
std::string packet(const std::string& vendor, const std::vector<std::string>& comments,
                   std::optional<std::uint32_t> count = std::nullopt,
                   const std::string& tail = "\x01") {
  // Lengths count bytes, not characters, so a name or value with multi-byte characters announces
  // more than its visible length.
  std::string bytes = "\x03vorbis" + u32(static_cast<std::uint32_t>(vendor.size())) + vendor;
  // The announced count may differ from the number of comments that follow, which lets a test
  // promise more than the packet holds.
  bytes += u32(count.value_or(static_cast<std::uint32_t>(comments.size())));
  for (const std::string& comment : comments) {
    bytes += u32(static_cast<std::uint32_t>(comment.size())) + comment;
  }
  return bytes + tail;
}

MetadataList parse(const std::string& bytes) {
  // 7 is the size of the signature, the byte 03 and "vorbis". Positions in error messages still
  // count from the start of the packet.
  PacketCursor reader(bytes, 7);
  return parse_comment(reader);
}

struct CommentCase {
  const char* name;
  std::string packet;
  MetadataList expected;
};

TEST(ParseComment, MakesOnePairPerUsableComment) {
  // The expected lists are compared in order and with duplicates. Several names may map to one
  // key: DATE and YEAR both become "year", and each keeps its own pair.
  const CommentCase cases[] = {
      {"no comments", packet("vendor", {}), {}},
      {"empty value", packet("v", {"ARTIST="}), {{"artist", ""}}},
      {"any case of a name",
       packet("v", {"Artist=X", "ARTIST=X"}),
       {{"artist", "X"}, {"artist", "X"}}},
      {"repeated names keep packet order",
       packet("v", {"TITLE=one", "GENRE=g", "TITLE=two"}),
       {{"title", "one"}, {"genre", "g"}, {"title", "two"}}},
      {"split at the first sign", packet("v", {"TITLE=a=b"}), {{"title", "a=b"}}},
      {"empty name", packet("v", {"=x"}), {{"", "x"}}},
      {"mapped names, values untouched",
       packet("v", {"DATE=2026", "TRACKNUMBER=07", "DISCNUMBER=1/2", "DESCRIPTION= a\nb ",
                    "Comment=c", "YEAR=1999"}),
       {{"year", "2026"},
        {"track", "07"},
        {"disc", "1/2"},
        {"comment", " a\nb "},
        {"comment", "c"},
        {"year", "1999"}}},
      {"names outside the table stay lower-cased",
       packet("v", {"ALBUM ARTIST=a", "ALBUMARTIST=b", "BPM=124", "\xC3\x84RA=x"}),
       {{"album artist", "a"}, {"albumartist", "b"}, {"bpm", "124"}, {"\xC3\xA4ra", "x"}}},
      {"byte-order mark stays in the text",
       packet("v", {"\xEF\xBB\xBFTITLE=t"}),
       {{"\xEF\xBB\xBFtitle", "t"}}},
      {"invalid UTF-8 and comments without a sign are left out",
       packet("v", {"ARTIST=A", "TITLE=caf\xE9", "no sign", "", "TITLE=\xED\xA0\x80", "GENRE=G"}),
       {{"artist", "A"}, {"genre", "G"}}},
      {"vendor of any bytes, invalid UTF-8 included",
       packet("\xFF\xFE=\x00ARTIST=nope"s, {"ARTIST=yes"}),
       {{"artist", "yes"}}},
      {"no framing bit", packet("v", {"TITLE=t"}, std::nullopt, ""), {{"title", "t"}}},
      {"bytes after the framing bit are not read",
       packet("v", {"TITLE=t"}, std::nullopt, "\x01" + u32(5) + "X=yyy"),
       {{"title", "t"}}},
  };
  for (const CommentCase& c : cases) {
    EXPECT_EQ(parse(c.packet), c.expected) << c.name;
  }
}

TEST(ParseComment, LastCommentCutOffByTheEndOfThePacket) {
  // Announce two comments; the second one claims more bytes than remain.
  std::string bytes = packet("v", {"TITLE=t"}, 2, "") + u32(1000) + "ARTIST=rest";
  // The second comment claims 1000 bytes but only 11 remain; those 11 still hold a sign and valid
  // UTF-8, so they make a pair.
  EXPECT_EQ(parse(bytes), (MetadataList{{"title", "t"}, {"artist", "rest"}}));
  // Cut inside a multi-byte character: the remains are not UTF-8, so left out.
  bytes = packet("v", {"TITLE=t"}, 2, "") + u32(1000) + "ARTIST=\xC3";
  EXPECT_EQ(parse(bytes), (MetadataList{{"title", "t"}}));
}

TEST(ParseComment, FailsWhenALengthOrCountIsCutOff) {
  // Ends after 7 + 4 + 3 = 14 bytes, which is why the count is reported missing at byte 14.
  const std::string vendor_only = "\x03vorbis" + u32(3) + "abc";
  // A position follows the announced lengths, even past the end: a vendor of 1000 bytes puts the
  // count at 7 + 4 + 1000 = 1011 though only a few bytes are there. With vendor "v" the first
  // comment starts at 16, and each "A=1" takes 4 + 3 bytes, so the second length is due at 23 and
  // the third at 30.
  const std::pair<std::string, std::string> cases[] = {
      {"\x03vorbis",
       "Vorbis comment header cut short: the vendor length at byte 7 of the packet is missing "
       "(0 of 4 bytes present)"},
      {"\x03vorbis\x05\x00"s,
       "Vorbis comment header cut short: the vendor length at byte 7 of the packet is missing "
       "(2 of 4 bytes present)"},
      {"\x03vorbis" + u32(1000) + "abc" + u32(0),
       "Vorbis comment header cut short: the comment count at byte 1011 of the packet is "
       "missing (0 of 4 bytes present)"},
      {vendor_only + "\x01",
       "Vorbis comment header cut short: the comment count at byte 14 of the packet is missing "
       "(1 of 4 bytes present)"},
      {packet("v", {"A=1", "B=2"}, 3, ""),
       "Vorbis comment header cut short: the length of comment 3 of 3 at byte 30 of the packet "
       "is missing (0 of 4 bytes present)"},
      {packet("v", {"A=1"}, 0xFFFFFFFF, ""),
       "Vorbis comment header cut short: the length of comment 2 of 4294967295 at byte 23 of "
       "the packet is missing (0 of 4 bytes present)"},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      parse(bytes);
      ADD_FAILURE() << "no failure for " << message;
    } catch (const StreamError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace spinwatch::intake
