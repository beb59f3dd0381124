/*
 * Prepares programs and runs them. Preparation parses and then resolves with no budget current,
 * because the interpreter needs the slots and the global count that resolving yields. Each run
 * then evaluates under a new budget of its own, and the one-expression helpers take the same path
 * and hand back plain strings.
 */
#include "lang/program.h"

#include "lang/heap.h"
#include "lang/interpreter.h"
#include "lang/objects.h"
#include "lang/parser.h"
#include "lang/preparation.h"
#include "lang/registry.h"
#include "lang/resolver.h"
#include "lang/stack_guard.h"
#include "lang/text_form.h"

namespace spinwatch::lang {

class Program {
 public:
  Body body;
  int global_count = 0;  // distinct global names
};

namespace {

using runtime::Interpreter;

// Runs `fn` with a fresh budget current; empties every container the run made
// when it ends, however it ends.
template <class F>
void with_budget(const Limits& limits, F&& fn) {
  auto* budget = new Budget(limits.max_memory, limits.max_steps, limits.poll_interrupt);
  budget->retain();
  // Declared before the two scopes, so it is destroyed after them: containers are emptied once
  // both scopes have ended, also when `fn` throws.
  struct Cleanup {
    Budget* b;
    ~Cleanup() {
      b->clear_containers();
      b->release();
    }
  } cleanup{budget};
  BudgetScope scope(budget);
  StackScope stack;
  fn(*budget);
}

std::string evaluate_text(const std::string& expression, Namespace& globals, const Limits& limits,
                          bool as_repr) {
  ExprPtr expr;
  int global_count = 0;
  {
    BudgetScope none(nullptr);
    PreparationScope preparation;
    expr = parse_expression(expression, 1);
    global_count = resolve_expression(*expr);
  }
  std::string text;
  std::vector<std::string> output;
  with_budget(limits, [&](Budget& budget) {
    // The null frame below matches the null scope used in resolving: top-level names are globals.
    Interpreter in(globals, global_count, output, limits, budget);
    Value v = in.eval(*expr, nullptr);
    // The text must be made inside the run; afterwards its containers are empty, and a list would
    // print as [].
    text = as_repr ? repr(v) : str(v);
  });
  return text;
}

}  // namespace

std::shared_ptr<const Program> compile(const TemplateProgram& program) {
  BudgetScope none(nullptr);  // constants belong to the program, not to a render
  PreparationScope preparation;
  auto result = std::make_shared<Program>();
  result->body = parse_program(program);
  result->global_count = resolve_program(result->body);
  return result;
}

void run(const Program& program, Namespace& globals, std::vector<std::string>& output,
         const Limits& limits) {
  with_budget(limits, [&](Budget& budget) {
    Interpreter in(globals, program.global_count, output, limits, budget);
    in.run_module(program.body);
  });
}

std::string evaluate_repr(const std::string& expression, Namespace& globals, const Limits& limits) {
  return evaluate_text(expression, globals, limits, true);
}

std::string evaluate_str(const std::string& expression, Namespace& globals, const Limits& limits) {
  return evaluate_text(expression, globals, limits, false);
}

}  // namespace spinwatch::lang
