#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spinwatch::text {

// Replaces & < > " ' by &amp; &lt; &gt; &quot; &#039; (the ampersand first, so
// the replacements are not escaped again). No other character changes.
std::string html_escape(std::string_view text);
// The size of html_escape(text), without building it: what a caller asks its
// budget for before the text grows up to six times.
std::size_t html_escaped_size(std::string_view text);
// Appends the escaped text to `out`.
void html_escape_to(std::string& out, std::string_view text);

}  // namespace spinwatch::text
