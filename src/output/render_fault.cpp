#include "output/render_fault.h"

namespace spinwatch::output {
namespace {

std::string describe(const std::string& text, const std::string& failure) {
  // The language's errors begin with their line: "template x.tpl, line 1: ...".
  return text + (failure.starts_with("line ") ? ", " : ": ") + failure;
}

}  // namespace

RenderFault::RenderFault(const std::string& text, const std::exception& cause)
    : Failure(describe(text, cause.what())) {}

std::string template_text_name(const std::string& file_name) {
  return file_name.empty() ? "template" : "template " + file_name;
}

}  // namespace spinwatch::output
