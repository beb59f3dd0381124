#pragma once

#include <string>
#include <string_view>

namespace spinwatch::output::overlay {

// The content type for the output file's text, from the extension of its
// name (letter case ignored): HTML, CSS, JSON, XML, SVG, JavaScript, CSV,
// Markdown; plain text for anything else. The writer writes UTF-8, so text
// types say so.
std::string content_type_for(std::string_view file_name);

}  // namespace spinwatch::output::overlay
