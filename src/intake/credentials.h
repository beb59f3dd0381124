#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spinwatch::intake {

// The password of an "Authorization: Basic ..." value, whatever the user name;
// nothing when the value is not Basic credentials.
std::optional<std::string> basic_password(std::string_view authorization);

// True when the first line of a Shoutcast-style source names `password`: as
// PW, USER:PW or PW:#SID.
bool icy_line_names(std::string_view line, std::string_view password);

// Compares in time that depends on the lengths only, so that the time of a
// refusal does not tell how much of a guess was right.
bool same_secret(std::string_view given, std::string_view expected);

}  // namespace spinwatch::intake
