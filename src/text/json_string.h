#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spinwatch::text {

// Appends `text` as a JSON string, as json.dumps(..., ensure_ascii=False)
// writes it: quotes, \" \\ \n \r \t \b \f, other control characters as \u00XX;
// everything else as is.
void append_json_string(std::string& out, std::string_view text);
// What append_json_string appends for `text`, in bytes, without building it:
// control characters take up to six each.
std::size_t json_string_size(std::string_view text);

}  // namespace spinwatch::text
