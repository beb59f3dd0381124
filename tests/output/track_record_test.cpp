/*
 * Checks how TrackRecord folds a header's name and value pairs into one field per name, and how
 * find() and contains() then look a name up.
 */
#include "output/track_record.h"

#include <gtest/gtest.h>

namespace spinwatch::output {
namespace {

using Fields = std::vector<TrackRecord::Field>;

TEST(TrackRecord, KeepsFirstOrderAndLastValue) {
  struct Case {
    const char* what;
    MetadataList metadata;
    Fields expected;
  };
  // In the third case artist=A1 takes position 0 and title position 1; the later artist=A2
  // overwrites the value at position 0 instead of adding a third field.
  const Case cases[] = {
      {"empty header", {}, {}},
      {"distinct names in order",
       {{"title", "T"}, {"artist", "A"}, {"album", "L"}},
       {{"title", "T"}, {"artist", "A"}, {"album", "L"}}},
      {"later pair wins, first position stays",
       {{"artist", "A1"}, {"title", "T"}, {"artist", "A2"}},
       {{"artist", "A2"}, {"title", "T"}}},
      {"three repeats", {{"genre", "x"}, {"genre", "y"}, {"genre", "z"}}, {{"genre", "z"}}},
      {"empty values are fields", {{"artist", ""}, {"title", ""}}, {{"artist", ""}, {"title", ""}}},
      {"a later empty value wins too", {{"title", "T"}, {"title", ""}}, {{"title", ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrackRecord(c.metadata).fields(), c.expected) << c.what;
  }
}

TEST(TrackRecord, FindsFieldsByExactName) {
  const TrackRecord record({{"artist", "A"}, {"title", ""}});
  // An assertion that ends the test here, because the next line dereferences the pointer.
  ASSERT_NE(record.find("artist"), nullptr);
  EXPECT_EQ(*record.find("artist"), "A");
  EXPECT_TRUE(record.contains("title"));  // present though empty
  // Names are compared with their case, so "Artist" does not match "artist".
  EXPECT_FALSE(record.contains("Artist"));
  EXPECT_FALSE(record.contains("album"));
}

}  // namespace
}  // namespace spinwatch::output
