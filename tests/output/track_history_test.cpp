/*
 * Checks TrackHistory by what is left in it: numbered tracks go in through add(), and titles()
 * reads them back oldest first. Two limits are exercised, a bound on the number of tracks and a
 * ceiling on their summed cost. take_back() must then undo the last add() together with the drops
 * it caused.
 */
#include "output/track_history.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace spinwatch::output {
namespace {

TrackRecord numbered(int n) { return TrackRecord({{"title", std::to_string(n)}}); }

std::vector<std::string> titles(const TrackHistory& history) {
  std::vector<std::string> out;
  // find() gives a pointer that is dereferenced unchecked, so this helper is for records that have
  // a title.
  for (const TrackRecord& record : history) out.push_back(*record.find("title"));
  return out;
}

TEST(TrackHistory, FullHistoryDropsTheOldest) {
  struct Case {
    std::optional<std::size_t> bound;
    int added;
    std::vector<std::string> expected;
  };
  // With bound 3 and five tracks, adding 4 drops 1 and adding 5 drops 2, which leaves 3, 4, 5.
  const Case cases[] = {
      {std::nullopt, 0, {}},   {std::nullopt, 5, {"1", "2", "3", "4", "5"}},
      {1, 3, {"3"}},           {3, 2, {"1", "2"}},
      {3, 3, {"1", "2", "3"}}, {3, 5, {"3", "4", "5"}},
  };
  for (const Case& c : cases) {
    TrackHistory history(c.bound);
    for (int n = 1; n <= c.added; ++n) history.add(numbered(n));
    EXPECT_EQ(titles(history), c.expected)
        << "bound " << c.bound.value_or(0) << ", added " << c.added;
    EXPECT_EQ(history.size(), c.expected.size());
    // With nothing added there is no newest track to ask for.
    if (c.added > 0) {
      EXPECT_EQ(*history.newest().find("title"), std::to_string(c.added));
    }
  }
}

TEST(TrackHistory, SameTrackTwiceIsKeptTwice) {
  TrackHistory history(std::nullopt);
  history.add(numbered(7));
  history.add(numbered(7));
  EXPECT_EQ(titles(history), (std::vector<std::string>{"7", "7"}));
}

TEST(TrackHistory, TakeBackRestoresWhatTheLastAddDropped) {
  // Adding 3 to the full history {1, 2} drops 1; taking it back must remove 3 and also bring 1
  // back to the front.
  TrackHistory bounded(2);
  for (int n = 1; n <= 3; ++n) bounded.add(numbered(n));
  bounded.take_back();
  EXPECT_EQ(titles(bounded), (std::vector<std::string>{"1", "2"}));

  // A ceiling of five small tracks: a large one pushes out three.
  const std::size_t small = TrackHistory::MIN_TRACK_COST;
  TrackHistory history(std::nullopt, 5 * small);
  for (int n = 1; n <= 5; ++n) history.add(numbered(n));
  EXPECT_EQ(history.cost(), 5 * small);
  // The counts below need this track to cost more than two small ones and at most three: dropping
  // 1, 2 and 3 frees three of the five units, and 4 and 5 keep theirs.
  history.add(TrackRecord({{"title", std::string(3 * small - 200, 'x')}}));
  EXPECT_EQ(titles(history).front(), "4");
  EXPECT_EQ(history.dropped_for_memory(), 3u);
  history.take_back();
  EXPECT_EQ(titles(history), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(history.cost(), 5 * small);
  EXPECT_EQ(history.dropped_for_memory(), 0u);
}

TEST(TrackHistory, KeepsTheNewestTrackAloneAboveTheCeiling) {
  TrackHistory history(std::nullopt, TrackHistory::MIN_TRACK_COST);
  history.add(numbered(1));
  // The title alone is twice the ceiling, so dropping track 1 cannot make it fit; the newest track
  // stays regardless.
  history.add(TrackRecord({{"title", std::string(2 * TrackHistory::MIN_TRACK_COST, 'x')}}));
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(history.newest().find("title")->size(), 2 * TrackHistory::MIN_TRACK_COST);
}

TEST(TrackHistory, RefusesABoundOfZero) {
  EXPECT_THROW(TrackHistory(std::size_t{0}), std::invalid_argument);
}

}  // namespace
}  // namespace spinwatch::output
