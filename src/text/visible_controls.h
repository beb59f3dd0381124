#pragma once

#include <string>
#include <string_view>

namespace spinwatch::text {

// Replaces every control character of UTF-8 `text` by a visible character:
// C0 controls (tab, CR, LF and ESC among them) by their pictures U+2400 to
// U+241F, DEL by U+2421 and C1 controls (U+0080 to U+009F) by U+FFFD. A value
// shown this way takes one console line and cannot steer a terminal. Bytes
// that are not valid UTF-8 stay as they are.
std::string visible_controls(std::string_view text);

}  // namespace spinwatch::text
