#pragma once

#include <string>
#include <string_view>

namespace spinwatch::text {

// Replaces & < > " ' by &amp; &lt; &gt; &quot; &#039; (the ampersand first, so
// the replacements are not escaped again). No other character changes.
std::string html_escape(std::string_view text);
// Appends the escaped text to `out`.
void html_escape_to(std::string& out, std::string_view text);

}  // namespace spinwatch::text
