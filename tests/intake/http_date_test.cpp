/*
 * Compares http_date() with fixed points in time, given as seconds since the start of 1970.
 */
#include "intake/http_date.h"

#include <gtest/gtest.h>

namespace spinwatch::intake {
namespace {

TEST(HttpDate, WritesImfFixdateInGmt) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  EXPECT_EQ(http_date(system_clock::time_point(seconds(784111777))),
            "Sun, 06 Nov 1994 08:49:37 GMT");
  // The last second of 2026: a result shifted ahead by a local time zone would fall in 2027.
  EXPECT_EQ(http_date(system_clock::time_point(seconds(1798761599))),
            "Thu, 31 Dec 2026 23:59:59 GMT");
  EXPECT_EQ(http_date(system_clock::time_point(seconds(0))), "Thu, 01 Jan 1970 00:00:00 GMT");
}

}  // namespace
}  // namespace spinwatch::intake
