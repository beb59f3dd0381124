#pragma once

#include <exception>
#include <string>

#include "spinwatch/failure.h"

namespace spinwatch::output {

// A failed render of the user's own text, naming which text failed so that
// the report says what to mend: "template now.tpl, line 1: NameError: name
// 'album' is not defined", or "format, line 1: ...".
class RenderFault : public Failure {
 public:
  // `text` names the text ("format", "template now.tpl"); `cause` is the
  // failure of the render.
  RenderFault(const std::string& text, const std::exception& cause);
};

// How the writer names its texts in a RenderFault.
inline constexpr const char* FORMAT_TEXT_NAME = "format";
std::string template_text_name(const std::string& file_name);

}  // namespace spinwatch::output
