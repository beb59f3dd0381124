#pragma once

#include <string>
#include <string_view>

namespace spinwatch::output::overlay {

// The content type that /output serves the output file's text with. A title
// is whatever a source sent, so only text that the user wrote around it can
// make it active: the format's text (no template) is always plain text, and
// a template's is typed by the extension of the file's name (letter case
// ignored): HTML, XHTML, SVG, CSS, JSON, XML, CSV, Markdown; plain text for
// anything else. JavaScript is plain text too: any web page may load a
// script from any address, so as a script the overlay's text would run in
// whatever page asked for it. The writer writes UTF-8, so text types say so.
std::string content_type_for(std::string_view file_name, bool from_template);

}  // namespace spinwatch::output::overlay
