#include "text/lowercase.h"

#include <cstdint>
#include <stdexcept>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

namespace spinwatch::text {

std::string to_lower(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw std::length_error("text too long to lower-case (over 2 GiB)");
  }
  std::string result;
  result.reserve(utf8.size());
  icu::StringByteSink<std::string> sink(&result);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale "" gives the default mapping, the same on every machine
  // whatever the user's locale (no Turkish dotless i, for instance).
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("lower-casing failed: ") + u_errorName(status));
  }
  return result;
}

}  // namespace spinwatch::text
