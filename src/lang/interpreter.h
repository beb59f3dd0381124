#pragma once

// The evaluator's own types: frames of locals, function values, the state of
// comprehensions, and the Interpreter that walks the syntax tree for one run.
// Only the files of the evaluator include this.

#include <cstdint>
#include <string>
#include <vector>

#include "lang/ast.h"
#include "lang/heap.h"
#include "lang/objects.h"
#include "lang/program.h"
#include "lang/stack_guard.h"

namespace spinwatch::lang::runtime {

// The locals of one call of a function, or of one comprehension.
class Frame : public Object {
 public:
  Frame(int slots, Ref<Frame> parent)
      : values(static_cast<std::size_t>(slots)),
        bound(static_cast<std::size_t>(slots), 0),
        parent(std::move(parent)) {
    Heap::charge(*this, sizeof(Frame) + values.size() * (sizeof(Value) + 1), true);
  }
  void clear_references() override {
    std::vector<Value> old;
    old.swap(values);
    bound.assign(bound.size(), 0);
    values.resize(bound.size());
    parent = Ref<Frame>();
  }
  std::vector<Value> values;
  std::vector<std::uint8_t> bound;
  Ref<Frame> parent;
};

class UserFunction : public Function {
 public:
  UserFunction(const FunctionCode* code, std::vector<Value> defaults, Ref<Frame> closure)
      : Function(code->qualname.empty() ? code->name : code->qualname),
        code(code),
        defaults(std::move(defaults)),
        closure(std::move(closure)) {
    Heap::charge(*this, sizeof(UserFunction) + this->defaults.size() * sizeof(Value), true);
  }
  void clear_references() override {
    std::vector<Value> old;
    old.swap(defaults);
    closure = Ref<Frame>();
  }
  const FunctionCode* code;
  std::vector<Value> defaults;
  Ref<Frame> closure;
};

enum class Flow { normal, break_, continue_, return_ };

class Interpreter;

// The running state of a comprehension: one iterator per `for` clause.
struct ComprehensionState {
  const ComprehensionExpr* expr = nullptr;
  Ref<Frame> frame;
  Value first;  // the first sequence, evaluated where the comprehension stands
  std::vector<Ref<Iterator>> iterators;
  int level = -1;
  bool done = false;
};

class Generator : public Iterator {
 public:
  Generator(Interpreter* in, ComprehensionState state) : in_(in), state_(std::move(state)) {}
  bool next(CallContext& ctx, Value& out) override;
  std::string_view type_name() const override { return "generator"; }
  void clear_references() override {
    in_ = nullptr;
    state_.done = true;
    state_.frame = Ref<Frame>();
    state_.first = Value();
    state_.iterators.clear();
  }

 private:
  Interpreter* in_;
  ComprehensionState state_;
  bool running_ = false;
};

class Interpreter final : public CallContext {
 public:
  // `global_count`: the number of distinct global names the resolver gave
  // the program. Runs within `budget`, which counts its steps (and its
  // memory, as the current budget: see BudgetScope).
  Interpreter(Namespace& globals, int global_count, std::vector<std::string>& output,
              const Limits& limits, Budget& budget)
      : globals_(globals),
        global_places_(static_cast<std::size_t>(global_count), nullptr),
        output_(output),
        first_piece_(output.size()),
        limits_(limits),
        budget_(budget) {}

  Namespace& globals() override { return globals_; }
  int line() const override { return call_line_; }
  std::vector<std::string>& output() override { return output_; }

  void step(std::int64_t n) override { budget_.step(n); }

  Value call(const Value& callee, Args args) override;

  void run_module(const Body& body);

  Value eval(const Expr& e, Frame* f);

  bool comprehension_next(ComprehensionState& s, Value& value, Value* key);

 private:
  static void check_stack() { guard_stack(); }

  // ---- expressions ----

  Value eval_inner(const Expr& e, Frame* f);

  bool compare(CompareOp op, const Value& left, const Value& right);

  Value load(const NameExpr& n, Frame* f);

  // Where the value of `e` already lies, when `e` is a constant, a bound name
  // or a constant text key of a dict that holds it (t['title']); null for
  // every other expression and for whatever would raise, which eval() then
  // does. No copy and no call that could recurse: a template's lines read
  // such expressions more than any other. The value is valid until anything
  // else is evaluated or assigned.
  const Value* value_in_place(const Expr& e, Frame* f);

  // The value of the global name `n` in the environment, null while it has
  // none. Found by name once per render and then kept: a template's loop
  // reads and writes the same few names again and again.
  Value* global_place(const NameExpr& n);

  void store_name(const NameExpr& n, Value v, Frame* f);

  void delete_name(const NameExpr& n, Frame* f);

  // Binds `value` to a target: a name, an item, or a tuple/list of targets.
  void assign(const Expr& target, const Value& value, Frame* f);

  // Takes at most `expected` + 1 elements, so unpacking an endless iterator ends.
  std::vector<Value> unpack(const Value& value, std::size_t expected);

  const MethodFn* find_method(const Value& object, const std::string& name);

  Args build_args(const CallExpr& c, Frame* f);

  Value call_expr(const CallExpr& c, Frame* f);

  Value make_function(const FunctionCode& code, Frame* f);

  Value call_function(UserFunction& fn, Args& args);

  void bind_arguments(const UserFunction& fn, Args& args, Frame& frame);

  Value comprehension(const ComprehensionExpr& c, Frame* f);

  // ---- statements ----

  Flow exec_body(const Body& body, Frame* f);

  Flow exec(const Stmt& s, Frame* f);

  Flow exec_inner(const Stmt& s, Frame* f);

  Flow exec_for(const ForStmt& s, Frame* f);

  void augmented(const AugmentedStmt& a, Frame* f);

  // `+=` and `*=` change a list in place, as in Python; other kinds rebind.
  Value in_place(BinaryOp op, const Value& current, const Value& operand);

  void del(const Expr& target, Frame* f);

  Flow exec_try(const TryStmt& t, Frame* f);

  Flow exec_try_core(const TryStmt& t, Frame* f);

  // `except ... as e` unbinds e after its clause (if still bound).
  void unbind(const NameExpr& n, Frame* f);

  void output_line(const OutputStmt& s, Frame* f);

  static std::string convert(const Value& v);

  Namespace& globals_;
  std::vector<Value*> global_places_;  // by the resolver's number, null where not yet found
  std::uint64_t erasures_seen_ = 0;    // globals_.erasures() when global_places_ was checked
  std::vector<std::string>& output_;
  std::size_t first_piece_;     // the pieces before it were the caller's
  std::size_t line_start_ = 0;  // where the outermost line being output begins in its piece
  std::string called_lines_;    // lines output by calls inside it, which go in before it
  int output_depth_ = 0;        // output lines being built, one inside another's expression
  Limits limits_;
  Budget& budget_;
  int depth_ = 0;
  int call_line_ = 0;  // line of the innermost call expression, for CallContext::line()
  Value return_value_;
};

}  // namespace spinwatch::lang::runtime
