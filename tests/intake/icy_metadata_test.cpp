/*
 * Checks how titles are taken out of an ICY stream, where a metadata block follows each fixed run
 * of audio bytes. The deinterleaver separates blocks from audio, stream_title finds the title
 * field in a block, and title_metadata turns its value into artist and title tags. Each stage is
 * tested alone, on input written out by hand.
 */
#include "intake/icy_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spinwatch::intake {
namespace {

// One metadata block as a server sends it: the length byte, then the text
// padded with NULs to a multiple of 16.
std::string block(const std::string& text) {
  // Rounds up to units of 16: a text of 22 bytes gives 2 units, so 10 NULs follow it. The length
  // byte can count up to 255 units, or 4080 bytes.
  const std::size_t length = (text.size() + 15) / 16;
  return std::string(1, static_cast<char>(length)) + text +
         std::string(length * 16 - text.size(), '\0');
}

// Feeds `stream` in pieces of `piece` bytes and collects the blocks.
std::vector<std::string> blocks_of(std::size_t metaint, const std::string& stream,
                                   std::size_t piece) {
  IcyDeinterleaver reader(metaint);
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    std::string_view bytes = std::string_view(stream).substr(at, piece);
    while (!bytes.empty()) {
      // A feed may stop before the end of its input, right after a block, so the rest is offered
      // again. The block has to be copied out before that next feed drops it.
      bytes.remove_prefix(reader.feed(bytes));
      if (const auto b = reader.block()) blocks.emplace_back(*b);
    }
  }
  return blocks;
}

TEST(IcyDeinterleaver, TakesBlocksFromBetweenTheAudioInPiecesOfAnySize) {
  // Audio bytes that look like length bytes and metadata must stay audio.
  const std::string audio(10, '\x05');
  const std::string first = "StreamTitle='A - One';";
  const std::string longest(IcyDeinterleaver::MAX_BLOCK, 'x');
  // Each audio run is exactly the interval of 10. A reader off by one would take 0x05 for the
  // length of an 80-byte block. The zero length byte stands for no block and adds nothing to the
  // expected list.
  const std::string stream = audio + block(first) + audio + std::string(1, '\0') + audio +
                             std::string(1, '\xFF') + longest + audio + block("StreamTitle='';") +
                             "tail";
  const std::vector<std::string> expected = {first, longest, "StreamTitle='';"};
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    EXPECT_EQ(blocks_of(10, stream, piece), expected);
  }
}

TEST(IcyDeinterleaver, ABlockIsGoneAtTheNextFeed) {
  IcyDeinterleaver reader(1);
  const std::string stream = "a" + block("StreamTitle='x';") + "b";
  const std::size_t used = reader.feed(stream);
  EXPECT_EQ(used, stream.size() - 1);
  EXPECT_EQ(reader.block(), "StreamTitle='x';");
  EXPECT_EQ(reader.feed("b"), 1u);
  EXPECT_EQ(reader.block(), std::nullopt);
}

// A quote and semicolon end the value only at the end of the block or before another field, so
// "';n'Roll" stays in the title. Without such an end the rest is taken, less one closing quote. An
// empty title differs from a missing field, which gives nullopt.
TEST(StreamTitle, EndsTheValueWhereTheNextFieldBegins) {
  const struct {
    const char* block;
    std::optional<std::string> title;
  } cases[] = {
      {"StreamTitle='Artist - Title';StreamUrl='';", "Artist - Title"},
      {"StreamTitle='Artist - Title';", "Artist - Title"},
      {"StreamTitle='It's Rock 'n' Roll';", "It's Rock 'n' Roll"},
      {"StreamTitle='Rock';n'Roll';StreamUrl='http://x/';", "Rock';n'Roll"},
      {"StreamTitle='He said 'hi';'';", "He said 'hi';'"},
      {"StreamUrl='http://x/?a=';b';StreamTitle='B - 2';", "B - 2"},
      {"StreamTitle='no end'", "no end"},
      {"StreamTitle='no end", "no end"},
      {"StreamTitle='", ""},
      {"StreamTitle='';", ""},
      {"StreamUrl='x';", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
      {"streamtitle='lower case';", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(stream_title(c.block), c.title);
  }
}

// The separator is a dash with a blank on both sides, so "Jean-Michel" stays whole. Bytes that are
// not UTF-8 are read as Windows-1252; 0x81 has no character there and becomes U+0081.
TEST(TitleMetadata, SplitsAtTheFirstDashAndAlwaysGivesUtf8) {
  const struct {
    std::string value;
    MetadataList expected;
  } cases[] = {
      {"Artist - Title", {{"artist", "Artist"}, {"title", "Title"}}},
      {"A - B - C", {{"artist", "A"}, {"title", "B - C"}}},
      {"Jean-Michel - Oxyg\xC3\xA8ne", {{"artist", "Jean-Michel"}, {"title", "Oxyg\xC3\xA8ne"}}},
      {"Just a title", {{"title", "Just a title"}}},
      {" - Title", {{"artist", ""}, {"title", "Title"}}},
      {"Artist - ", {{"artist", "Artist"}, {"title", ""}}},
      // Latin-1 and Windows-1252 bytes: é, the euro sign and curly quotes.
      {"Caf\xE9 - \x80 \x96 \x91x\x92",
       {{"artist", "Caf\xC3\xA9"},
        {"title", "\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x98x\xE2\x80\x99"}}},
      {"\x81", {{"title", "\xC2\x81"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(title_metadata(c.value), c.expected);
  }
}

}  // namespace
}  // namespace spinwatch::intake
