/*
 * Formats a system clock time as an HTTP date by splitting it into a calendar day and a time of
 * day, both in UTC.
 */
#include "intake/http_date.h"

#include <fmt/format.h>

namespace spinwatch::intake {

std::string http_date(std::chrono::system_clock::time_point when) {
  static constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The calendar in plain arithmetic: no time-zone call of the system is needed for UTC.
  using namespace std::chrono;
  // floor rounds toward the past even before 1970, so the time of day below is never negative.
  const sys_days day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(when - day));
  // c_encoding() counts from Sunday as 0, matching day_names; months count from 1, hence the
  // subtraction.
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT",
                     day_names[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                     month_names[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), time.hours().count(), time.minutes().count(),
                     time.seconds().count());
}

}  // namespace spinwatch::intake
