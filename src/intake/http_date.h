#pragma once

#include <chrono>
#include <string>

namespace spinwatch::intake {

// The HTTP date format (IMF-fixdate, always GMT), for example
// "Sun, 06 Nov 1994 08:49:37 GMT". English names whatever the locale.
std::string http_date(std::chrono::system_clock::time_point when);

}  // namespace spinwatch::intake
