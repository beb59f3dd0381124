/*
 * Compiles a template's text on first use and runs the resulting program on each render, joining
 * the pieces it puts out into one string. render() must fill the environment before the program
 * runs, and it looks at the rebase request only after the run has ended. The compiled program is
 * the state that one render leaves for the next.
 */
#include "template/template.h"

#include <utility>

#include "lang/namespace.h"
#include "lang/preparation.h"
#include "lang/program.h"
#include "template/render_names.h"
#include "template/scanner.h"

namespace spinwatch::template_ {

Template::Template(std::string source, void (*poll_interrupt)())
    : source_(std::move(source)), poll_interrupt_(poll_interrupt) {
  if (source_.empty()) throw TemplateError("No template specified.");
}

const lang::Program& Template::prepare() {
  // Kept only when both steps succeed, so a failed attempt leaves nothing.
  if (!program_) {
    // Counted against the preparation budget; Ctrl-C ends a long one.
    lang::PreparationScope budget(poll_interrupt_);
    program_ = lang::compile(scan_template(source_));
  }
  return *program_;
}

std::string Template::render(const NamedValues& values) {
  lang::Namespace env;
  for (const auto& [name, value] : values) env.set(name, value);
  RebaseRequest rebase;
  define_render_names(env, rebase);

  const lang::Program& program = prepare();
  std::vector<std::string> output;
  lang::run(program, env, output, {.poll_interrupt = poll_interrupt_});
  if (rebase.requested) finish_rebase(rebase);

  // A single piece is moved out without a copy. Otherwise the sizes are summed first, so the
  // joined text is allocated once; no pieces give an empty string.
  if (output.size() == 1) return std::move(output.front());
  std::size_t size = 0;
  for (const auto& piece : output) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const auto& piece : output) text += piece;
  return text;
}

}  // namespace spinwatch::template_
