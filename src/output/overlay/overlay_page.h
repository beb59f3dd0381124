#pragma once

#include <string_view>

namespace spinwatch::output::overlay {

// The default overlay page: the current title and artist on a transparent
// background, updated in place from /events with a short fade. Its settings
// come from its own query, read by its script in the browser:
//   size=PIXELS  color=HEX or a colour name  align=left|center|right
//   recent=COUNT (earlier tracks listed below the current one)
// Unknown or malformed values are ignored. Track text is only ever set as
// text, never as markup.
std::string_view overlay_page();

}  // namespace spinwatch::output::overlay
