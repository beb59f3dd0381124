#pragma once

// Preparing and running template programs in the statement language.
//
//   auto program = lang::compile(template_program);   // once; throws lang::Error
//   lang::Namespace env;                              // per render
//   env.set("artist", lang::Value::str("A"));
//   env.set("get", lang::native_function("get", ...));
//   std::vector<std::string> out;
//   lang::run(*program, env, out);                    // appends converted text
//
// compile() parses and checks the whole program at once (syntax, blocks from
// the depths, names that may not be used, `break` outside loops, ...) and
// fails with a lang::Error of kind "SyntaxError" naming the template line.
// run() only evaluates; it never parses again. A Program is immutable and may
// be run any number of times.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lang/error.h"
#include "lang/namespace.h"
#include "lang/native.h"
#include "lang/program_lines.h"
#include "lang/value.h"

namespace spinwatch::lang {

// A checked, ready-to-run template program.
class Program;

std::shared_ptr<const Program> compile(const TemplateProgram& program);

// Limits of one render. The defaults are the ones templates get; tests may
// lower them.
struct Limits {
  std::int64_t max_steps = 100'000'000;  // uncatchable error past this
  std::size_t max_memory = 64u << 20;    // live bytes of strings and containers
  int max_depth = 100;                   // nested calls of template functions
  // Called every 65,536 steps, as the caller's chance to end the render by
  // throwing (Ctrl-C: a render waits for nothing, so it would not see it).
  void (*poll_interrupt)() = nullptr;
};

// Runs `program` against `globals` (the rendering environment, which the run
// reads and writes). Each output line evaluates its expressions left to right
// and then appends its pieces to `output`: literal text unchanged, expression
// values converted (str unchanged, bytes decoded as strict UTF-8, None as
// empty text, anything else by str()) and HTML-escaped for escaped pieces.
//
// Failures: lang::Error with the line of the innermost statement or
// expression. Exceptions of other C++ types thrown by natives pass through
// unchanged. Containers made during the run are emptied when it ends, so the
// caller must not keep values the run made.
void run(const Program& program, Namespace& globals, std::vector<std::string>& output,
         const Limits& limits = {});

// Compiles and evaluates one expression on its own (line 1), for tests and
// tools, and gives the repr() or the str() of its value.
std::string evaluate_repr(const std::string& expression, Namespace& globals,
                          const Limits& limits = {});
std::string evaluate_str(const std::string& expression, Namespace& globals,
                         const Limits& limits = {});

}  // namespace spinwatch::lang
