#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lang/value.h"
#include "text/failure.h"

namespace spinwatch::lang {
class Program;
}

namespace spinwatch::template_ {

// The engine's own failure: a template that is missing ("No template
// specified."). Building a Template fails only with it; `include` and `rebase`
// raise it for a missing template name. Every other failure of a template is
// a lang::Error (or the lookup error of `include`).
class TemplateError : public Failure {
 public:
  using Failure::Failure;
};

// Named values handed to a render, in order; a later value of a name wins.
using NamedValues = std::vector<std::pair<std::string, lang::Value>>;

// A text in the template language.
//
// Building it keeps the text and checks only that it is not empty. The first
// render prepares the template program (scanning, then checking with the
// statement language) and keeps it for every later render; a failed
// preparation keeps nothing, so the next render prepares again from the text.
//
// Each render runs the program against a fresh rendering environment: the
// caller's values, then the engine's names `get`, `setdefault`, `defined`,
// `include` and `rebase` (which replace caller values of those names), then
// whatever the program's statements define. Failures come out of render()
// unchanged, and a failed render returns no text.
class Template {
 public:
  // Throws TemplateError("No template specified.") for an empty text.
  // `poll_interrupt`, when given, is called now and then while the template
  // is prepared and rendered, and ends a long one by throwing (the caller's
  // Ctrl-C check).
  explicit Template(std::string source, void (*poll_interrupt)() = nullptr);

  std::string render(const NamedValues& values = {});

  const std::string& source() const { return source_; }
  bool prepared() const { return program_ != nullptr; }

 private:
  const lang::Program& prepare();

  std::string source_;
  std::shared_ptr<const lang::Program> program_;
  void (*poll_interrupt_)() = nullptr;
  // The template lookup path of `include` and `rebase` is always empty in
  // this system, so both always fail (see render_names.h).
};

}  // namespace spinwatch::template_
