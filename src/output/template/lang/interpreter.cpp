/*
 * Runs a parsed template program by walking its syntax tree. compile() parses and resolves a
 * program once; run() and the evaluate functions build an Interpreter inside with_budget(), which
 * bounds memory and clears what the run made. Statements go through exec(), which reports break,
 * continue and return as a Flow value, and expressions through eval(); both add a line to errors
 * that have none. Names live in the shared Namespace at the top level, where the frame pointer is
 * null, and in Frame slots within functions and comprehensions. Steps are counted over the whole
 * run.
 */
#include "output/template/lang/interpreter.h"

#include "output/html_escape.h"
#include "output/template/lang/ast.h"
#include "output/template/lang/heap.h"
#include "output/template/lang/objects.h"
#include "output/template/lang/ops.h"
#include "output/template/lang/parser.h"
#include "output/template/lang/registry.h"
#include "output/template/lang/resolver.h"

namespace spinwatch::lang {

// Owns the syntax tree. Functions made during a run point into it without owning it, so a Program
// must outlive its runs.
class Program {
 public:
  Body body;
};

namespace {

// The locals of one call of a function, or of one comprehension.
class Frame : public Object {
 public:
  Frame(int slots, Ref<Frame> parent)
      : values(static_cast<std::size_t>(slots)), bound(static_cast<std::size_t>(slots), 0),
        parent(std::move(parent)) {
    // Each slot is charged as one Value plus one byte for its bound flag.
    Heap::charge(*this, sizeof(Frame) + values.size() * (sizeof(Value) + 1), true);
  }
  // The old values sit in a local until the return, so they are dropped when the frame is already
  // empty. The number of slots stays the same, so slot numbers from the tree remain in range.
  void clear_references() override {
    std::vector<Value> old;
    old.swap(values);
    bound.assign(bound.size(), 0);
    values.resize(bound.size());
    parent = Ref<Frame>();
  }
  std::vector<Value> values;
  // A flag apart from the value, since none is a proper value and cannot mark an unset variable.
  std::vector<std::uint8_t> bound;
  // The frame of the enclosing function or comprehension; null when that is the top level.
  Ref<Frame> parent;
};

// A def or lambda as a value: its code, the defaults worked out when it was made, and the frame it
// was made in.
class UserFunction : public Function {
 public:
  UserFunction(const FunctionCode* code, std::vector<Value> defaults, Ref<Frame> closure)
      : Function(code->name), code(code), defaults(std::move(defaults)), closure(std::move(closure)) {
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

// How a statement ended. Anything but normal leaves the bodies around it until a loop or a
// function call takes it.
enum class Flow { normal, break_, continue_, return_ };

class Interpreter;

// The running state of a comprehension: one iterator per `for` clause.
struct ComprehensionState {
  const ComprehensionExpr* expr = nullptr;
  Ref<Frame> frame;
  Value first;  // the first sequence, evaluated where the comprehension stands
  std::vector<Ref<Iterator>> iterators;
  // Index of the clause being advanced; -1 until the first item is asked for.
  int level = -1;
  bool done = false;
};

// A comprehension run on demand: next() resumes the state where the last element left it.
class Generator : public Iterator {
 public:
  Generator(Interpreter* in, ComprehensionState state) : in_(in), state_(std::move(state)) {}
  bool next(CallContext& ctx, Value& out) override;
  std::string_view type_name() const override { return "generator"; }
  // With in_ null, next() answers false, so a generator that outlives its run cannot reach an
  // interpreter that is gone.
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

std::string arguments_phrase(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " positional argument" : " positional arguments");
}

class Interpreter final : public CallContext {
 public:
  Interpreter(Namespace& globals, std::vector<std::string>& output, const Limits& limits)
      : globals_(globals), output_(output), limits_(limits) {}

  Namespace& globals() override { return globals_; }
  int line() const override { return call_line_; }
  std::vector<std::string>& output() override { return output_; }

  // The total is checked after adding: with a limit of 100, step 100 passes and step 101 stops the
  // run.
  void step(std::int64_t n) override {
    steps_ += n;
    if (steps_ > limits_.max_steps)
      throw Error("StepLimitError",
                  "the template ran for more than " + std::to_string(limits_.max_steps) +
                      " steps and was stopped",
                  0, false);
  }

  // Natives and methods count their step here, while call_function() counts its own, so a call is
  // not counted twice. The arguments come by value because binding moves them into the callee's
  // frame.
  Value call(const Value& callee, Args args) override {
    check_stack();
    switch (callee.kind()) {
      case Kind::native: {
        step(1);
        return callee.as_native().fn()(*this, args);
      }
      case Kind::method: {
        step(1);
        const Method& m = callee.as_method();
        Value self = m.self();
        return m.fn()(*this, self, args);
      }
      case Kind::function: return call_function(static_cast<UserFunction&>(callee.as_function()), args);
      default: type_error("'" + std::string(type_name(callee)) + "' object is not callable");
    }
  }

  void run_module(const Body& body) {
    Flow flow = exec_body(body, nullptr);
    (void)flow;  // break/continue/return at the top level are refused when parsing
  }

  // The innermost eval() that sees an error without a line fills in its own; the outer ones then
  // leave it alone, so the report points at the smallest expression that failed.
  Value eval(const Expr& e, Frame* f) {
    check_stack();
    try {
      return eval_inner(e, f);
    } catch (Error& err) {
      err.set_line_if_unknown(e.line);
      throw;
    }
  }

  bool comprehension_next(ComprehensionState& s, Value& value, Value* key);

 private:
  static void check_stack() { guard_stack(); }

  // ---- expressions ----

  Value eval_inner(const Expr& e, Frame* f) {
    switch (e.kind) {
      case ExprKind::constant: return static_cast<const ConstantExpr&>(e).value;
      case ExprKind::name: return load(static_cast<const NameExpr&>(e), f);
      case ExprKind::tuple:
      case ExprKind::list: {
        const auto& s = static_cast<const SequenceExpr&>(e);
        std::vector<Value> items;
        items.reserve(s.items.size());
        for (const auto& item : s.items) items.push_back(eval(*item, f));
        return e.kind == ExprKind::list ? Value::list(std::move(items)) : Value::tuple(std::move(items));
      }
      case ExprKind::dict: {
        const auto& d = static_cast<const DictExpr&>(e);
        Value result = Value::dict({});
        Dict& dict = result.as_dict();
        for (const auto& [k, v] : d.items) {
          // The key is worked out before its value, pair by pair in source order.
          Value key = eval(*k, f);
          dict.set(key, eval(*v, f));
        }
        return result;
      }
      case ExprKind::unary: {
        const auto& u = static_cast<const UnaryExpr&>(e);
        Value v = eval(*u.operand, f);
        switch (u.op) {
          case UnaryOp::neg: return negate(v);
          case UnaryOp::pos: return positive(v);
          case UnaryOp::invert: return invert(v);
          case UnaryOp::not_: return Value::boolean(!truthy(v));
        }
        return v;
      }
      case ExprKind::binary: {
        const auto& b = static_cast<const BinaryExpr&>(e);
        Value left = eval(*b.left, f);
        Value right = eval(*b.right, f);
        return binary(b.op, left, right);
      }
      case ExprKind::boolean: {
        const auto& b = static_cast<const BoolExpr&>(e);
        Value left = eval(*b.left, f);
        // Yields the operand itself, not a boolean, and skips the right side when the left one
        // decides: 0 and x gives 0, while '' or 'a' goes on to give 'a'.
        if (truthy(left) != b.is_and) return left;
        return eval(*b.right, f);
      }
      case ExprKind::compare: {
        const auto& c = static_cast<const CompareExpr&>(e);
        // A chain evaluates an operand at most once and stops at the first false link: 1 < 3 < 2
        // tests 1 < 3, moves 3 to the left side, then fails on 3 < 2.
        Value left = eval(*c.operands[0], f);
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
          Value right = eval(*c.operands[i + 1], f);
          if (!compare(c.ops[i], left, right)) return Value::boolean(false);
          left = std::move(right);
        }
        return Value::boolean(true);
      }
      case ExprKind::conditional: {
        const auto& c = static_cast<const ConditionalExpr&>(e);
        return truthy(eval(*c.condition, f)) ? eval(*c.then, f) : eval(*c.otherwise, f);
      }
      case ExprKind::call: return call_expr(static_cast<const CallExpr&>(e), f);
      case ExprKind::attribute: {
        const auto& a = static_cast<const AttributeExpr&>(e);
        Value object = eval(*a.object, f);
        // Reached for a method that is not called on the spot, such as one stored in a variable;
        // the Method object carries its receiver along.
        const MethodFn* fn = find_method(object, a.name);
        return Value(Kind::method, Ref<Object>(make<Method>(object, a.name, fn)));
      }
      case ExprKind::subscript: {
        const auto& s = static_cast<const SubscriptExpr&>(e);
        Value object = eval(*s.object, f);
        Value index = eval(*s.index, f);
        return subscript(object, index);
      }
      case ExprKind::slice: {
        const auto& s = static_cast<const SliceExpr&>(e);
        Value object = eval(*s.object, f);
        // An omitted part is passed as none, the same as a part whose value is none.
        Value start = s.start ? eval(*s.start, f) : Value();
        Value stop = s.stop ? eval(*s.stop, f) : Value();
        Value stride = s.step ? eval(*s.step, f) : Value();
        return slice(object, start, stop, stride);
      }
      case ExprKind::lambda: return make_function(*static_cast<const LambdaExpr&>(e).code, f);
      case ExprKind::comprehension: return comprehension(static_cast<const ComprehensionExpr&>(e), f);
    }
    return Value();
  }

  // A membership test uses an iterator up as far as the match: after 2 in g, with g over 1, 2, 3,
  // only 3 is left. It is handled here because pulling items needs a call context, and each item
  // counts as a step.
  bool compare(CompareOp op, const Value& left, const Value& right) {
    if ((op == CompareOp::in || op == CompareOp::not_in) && right.kind() == Kind::iterator) {
      Iterator& it = right.as_iterator();
      Value x;
      bool found = false;
      while (!found && it.next(*this, x)) {
        step(1);
        found = equals(x, left);
      }
      return op == CompareOp::in ? found : !found;
    }
    return compare_op(op, left, right);
  }

  Value load(const NameExpr& n, Frame* f) {
    switch (n.scope) {
      case Scope::global: {
        // Globals come before builtins, so a template may redefine a builtin name, and deleting
        // its own definition brings the builtin back.
        if (const Value* v = globals_.find(n.name)) return *v;
        if (const Value* b = registry().builtin(n.name)) return *b;
        raise("NameError", "name '" + n.name + "' is not defined");
      }
      case Scope::local: {
        auto slot = static_cast<std::size_t>(n.slot);
        if (!f->bound[slot])
          raise("UnboundLocalError",
                "cannot access local variable '" + n.name + "' where it is not associated with a value");
        return f->values[slot];
      }
      case Scope::enclosing: {
        Frame* frame = f;
        // Each hop goes one frame outwards: with hops 2 the value lies in the parent of f's
        // parent.
        for (int i = 0; i < n.hops; ++i) frame = frame->parent.get();
        auto slot = static_cast<std::size_t>(n.slot);
        if (!frame || !frame->bound[slot])
          raise("NameError", "cannot access free variable '" + n.name +
                                 "' where it is not associated with a value in enclosing scope");
        return frame->values[slot];
      }
    }
    return Value();
  }

  // Storing marks the slot bound, so a variable comes into being at its first assignment; until
  // then load() refuses it.
  void store_name(const NameExpr& n, Value v, Frame* f) {
    if (n.scope == Scope::global) {
      globals_.set(n.name, std::move(v));
      return;
    }
    Frame* frame = f;
    for (int i = 0; i < n.hops; ++i) frame = frame->parent.get();
    auto slot = static_cast<std::size_t>(n.slot);
    frame->values[slot] = std::move(v);
    frame->bound[slot] = 1;
  }

  // Deleting an unbound name is an error, unlike in unbind(). Resetting the slot also drops its
  // hold on the value at once.
  void delete_name(const NameExpr& n, Frame* f) {
    if (n.scope == Scope::global) {
      if (!globals_.erase(n.name)) raise("NameError", "name '" + n.name + "' is not defined");
      return;
    }
    auto slot = static_cast<std::size_t>(n.slot);
    if (!f->bound[slot])
      raise("UnboundLocalError",
            "cannot access local variable '" + n.name + "' where it is not associated with a value");
    f->values[slot] = Value();
    f->bound[slot] = 0;
  }

  // Binds `value` to a target: a name, an item, or a tuple/list of targets.
  void assign(const Expr& target, const Value& value, Frame* f) {
    switch (target.kind) {
      case ExprKind::name: store_name(static_cast<const NameExpr&>(target), value, f); return;
      case ExprKind::subscript: {
        const auto& s = static_cast<const SubscriptExpr&>(target);
        Value object = eval(*s.object, f);
        Value index = eval(*s.index, f);
        // store_item() runs outside eval(), so without this its errors would get the line of the
        // whole statement.
        try {
          store_item(object, index, value);
        } catch (Error& err) {
          err.set_line_if_unknown(target.line);
          throw;
        }
        return;
      }
      case ExprKind::tuple:
      case ExprKind::list: {
        const auto& targets = static_cast<const SequenceExpr&>(target).items;
        // The items are copied, so a target that changes the source list cannot disturb those
        // still to be assigned.
        std::vector<Value> items;
        if (value.is_list() || value.is_tuple()) items = value.sequence_items();
        else items = unpack(value, targets.size());
        // Counted before any target is set: a, b = [1, 2, 3] fails with both names untouched.
        if (items.size() != targets.size()) {
          if (items.size() > targets.size())
            value_error("too many values to unpack (expected " + std::to_string(targets.size()) + ")");
          value_error("not enough values to unpack (expected " + std::to_string(targets.size()) +
                      ", got " + std::to_string(items.size()) + ")");
        }
        // The recursion takes care of nested targets such as a, (b, c).
        for (std::size_t i = 0; i < targets.size(); ++i) assign(*targets[i], items[i], f);
        return;
      }
      default: raise("SyntaxError", "cannot assign to this expression");
    }
  }

  // Takes at most `expected` + 1 elements, so unpacking an endless iterator ends.
  std::vector<Value> unpack(const Value& value, std::size_t expected) {
    // A range knows its size, so a long one is refused without pulling items from it.
    if (value.is_range() && static_cast<std::uint64_t>(value.as_range().size()) > expected)
      value_error("too many values to unpack (expected " + std::to_string(expected) + ")");
    Ref<Iterator> it = iterate(value);
    std::vector<Value> items;
    Value x;
    // One item beyond the need is enough to prove that there are too many: for two targets the
    // loop stops at three.
    while (items.size() <= expected && it->next(*this, x)) {
      step(1);
      items.push_back(std::move(x));
    }
    return items;
  }

  // Looks only at the value's kind and the name, so a value cannot carry attributes of its own.
  const MethodFn* find_method(const Value& object, const std::string& name) {
    const MethodFn* fn = registry().method(object.kind(), name);
    if (!fn)
      raise("AttributeError",
            "'" + std::string(type_name(object)) + "' object has no attribute '" + name + "'");
    return fn;
  }

  // Evaluates the arguments in source order, spreading * into the positional ones and ** into the
  // keywords.
  Args build_args(const CallExpr& c, Frame* f) {
    Args args;
    for (const auto& a : c.args) {
      switch (a.kind) {
        case Argument::Kind::positional: args.positional.push_back(eval(*a.value, f)); break;
        case Argument::Kind::star: {
          Value seq = eval(*a.value, f);
          // Tested before to_vector() so that the message can speak of the starred argument.
          if (!seq.is_list() && !seq.is_tuple() && !seq.is_str() && !seq.is_bytes() &&
              !seq.is_dict() && !seq.is_range() && seq.kind() != Kind::iterator)
            type_error("argument after * must be an iterable, not " + std::string(type_name(seq)));
          for (auto& v : to_vector(*this, seq)) args.positional.push_back(std::move(v));
          break;
        }
        case Argument::Kind::keyword: args.keywords.emplace_back(a.name, eval(*a.value, f)); break;
        case Argument::Kind::double_star: {
          Value d = eval(*a.value, f);
          if (!d.is_dict())
            type_error("argument after ** must be a mapping, not " + std::string(type_name(d)));
          for (auto& [k, v] : d.as_dict().items()) {
            if (!k.is_str()) type_error("keywords must be strings");
            // Looks at the keywords gathered so far, so f(a=1, **{'a': 2}) is refused here.
            if (args.keyword(k.as_str()))
              type_error("got multiple values for keyword argument '" + k.as_str() + "'");
            args.keywords.emplace_back(k.as_str(), v);
          }
          break;
        }
      }
    }
    return args;
  }

  Value call_expr(const CallExpr& c, Frame* f) {
    if (c.callee->kind == ExprKind::attribute) {
      // A method call needs no bound-method object.
      const auto& a = static_cast<const AttributeExpr&>(*c.callee);
      Value object = eval(*a.object, f);
      const MethodFn* fn;
      try {
        // The method is looked up before the arguments run, so an unknown name fails without their
        // side effects.
        fn = find_method(object, a.name);
      } catch (Error& err) {
        err.set_line_if_unknown(a.line);
        throw;
      }
      Args args = build_args(c, f);
      // This path goes round call(), so it counts the step itself.
      step(1);
      // Set after the arguments are evaluated, since calls inside them set it too.
      call_line_ = c.line;
      return (*fn)(*this, object, args);
    }
    Value callee = eval(*c.callee, f);
    Args args = build_args(c, f);
    call_line_ = c.line;
    return call(callee, std::move(args));
  }

  // Defaults are evaluated once, when the def or lambda runs, so a list given as a default is
  // shared by the calls that leave that argument out. The reference to f keeps the defining frame
  // alive after its own call has ended; at the top level it is null.
  Value make_function(const FunctionCode& code, Frame* f) {
    std::vector<Value> defaults;
    defaults.reserve(code.defaults.size());
    for (const auto& d : code.defaults) defaults.push_back(eval(*d, f));
    return Value(Kind::function, Ref<Object>(make<UserFunction>(&code, std::move(defaults), Ref<Frame>(f))));
  }

  Value call_function(UserFunction& fn, Args& args) {
    const FunctionCode& code = *fn.code;
    // depth_ counts the user functions in progress: with a limit of 3, three nested calls run and
    // the fourth is refused.
    if (depth_ >= limits_.max_depth) raise("RecursionError", "maximum recursion depth exceeded");
    step(1);
    check_stack();
    // The parent is the frame where the function was defined, not the caller's, so free names are
    // looked up where the function was written.
    Ref<Frame> frame = make<Frame>(code.slot_count, fn.closure);
    bind_arguments(fn, args, *frame);
    // Undoes the count however the call ends, an error included.
    struct Depth {
      int& d;
      explicit Depth(int& x) : d(x) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);
    if (code.expression) return eval(*code.expression, frame.get());
    // A call made in a finally clause runs while the outer function's result waits in
    // return_value_; saving it here keeps the inner return from overwriting it. A body that ends
    // without a return gives none.
    Value saved = std::move(return_value_);
    Flow flow = exec_body(code.body, frame.get());
    Value result = flow == Flow::return_ ? std::move(return_value_) : Value();
    return_value_ = std::move(saved);
    return result;
  }

  // The first n slots belong to the parameters in order. They are filled from the positional
  // arguments, then from keywords by name, then from the defaults, and the bound flags tell what
  // is still open.
  void bind_arguments(const UserFunction& fn, Args& args, Frame& frame) {
    const FunctionCode& code = *fn.code;
    std::size_t n = code.params.size();
    std::string who = code.name + "()";
    if (args.positional.size() > n) {
      // For parameters (a, b=1) and three arguments, n is 2 and required is 1, so the text reads
      // "takes from 1 to 2 positional arguments but 3 were given".
      std::size_t required = n - fn.defaults.size();
      std::string takes = required == n ? arguments_phrase(n)
                                        : "from " + std::to_string(required) + " to " + arguments_phrase(n);
      std::size_t given = args.positional.size();
      type_error(who + " takes " + takes + " but " + std::to_string(given) +
                 (given == 1 ? " was given" : " were given"));
    }
    for (std::size_t i = 0; i < args.positional.size(); ++i) {
      frame.values[i] = std::move(args.positional[i]);
      frame.bound[i] = 1;
    }
    for (auto& [name, value] : args.keywords) {
      std::size_t i = 0;
      while (i < n && code.params[i] != name) ++i;
      if (i == n) type_error(who + " got an unexpected keyword argument '" + name + "'");
      // The slot may have been filled by position, as in f(1, a=2), or by an earlier keyword.
      if (frame.bound[i]) type_error(who + " got multiple values for argument '" + name + "'");
      frame.values[i] = std::move(value);
      frame.bound[i] = 1;
    }
    // Defaults belong to the last parameters: with three parameters and one default this is 2, so
    // slot 2 takes defaults[0] and an open slot 0 or 1 is reported as missing.
    std::size_t first_default = n - fn.defaults.size();
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < n; ++i) {
      if (frame.bound[i]) continue;
      if (i >= first_default) {
        frame.values[i] = fn.defaults[i - first_default];
        frame.bound[i] = 1;
      } else {
        missing.push_back("'" + code.params[i] + "'");
      }
    }
    if (!missing.empty()) {
      std::string list;
      for (std::size_t i = 0; i < missing.size(); ++i) {
        // Two names are joined as 'a' and 'b', three as 'a', 'b', and 'c'.
        if (i > 0) list += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        list += missing[i];
      }
      type_error(who + " missing " + std::to_string(missing.size()) + " required " +
                 (missing.size() == 1 ? "positional argument: " : "positional arguments: ") + list);
    }
  }

  Value comprehension(const ComprehensionExpr& c, Frame* f) {
    ComprehensionState s;
    s.expr = &c;
    // The first sequence is evaluated in the surrounding frame. Later clauses, conditions and the
    // element use the comprehension's own frame, so its variables do not leak out.
    s.first = eval(*c.clauses.front().iterable, f);
    s.frame = make<Frame>(c.slot_count, Ref<Frame>(f));
    if (c.what == ComprehensionExpr::Kind::generator) {
      iterate(s.first);  // fails now if it is not iterable, as in Python
      return iterator_value(make<Generator>(this, std::move(s)));
    }
    if (c.what == ComprehensionExpr::Kind::dict) {
      Value result = Value::dict({});
      Value key, value;
      while (comprehension_next(s, value, &key)) result.as_dict().set(key, std::move(value));
      return result;
    }
    Value result = Value::list({});
    Value value;
    while (comprehension_next(s, value, nullptr)) result.as_list().append(std::move(value));
    return result;
  }

  // ---- statements ----

  Flow exec_body(const Body& body, Frame* f) {
    // The first statement that does not end normally cuts the body short, and its Flow goes up to
    // the caller.
    for (const auto& s : body) {
      Flow flow = exec(*s, f);
      if (flow != Flow::normal) return flow;
    }
    return Flow::normal;
  }

  Flow exec(const Stmt& s, Frame* f) {
    check_stack();
    try {
      return exec_inner(s, f);
    } catch (Error& err) {
      err.set_line_if_unknown(s.line);
      throw;
    }
  }

  Flow exec_inner(const Stmt& s, Frame* f) {
    switch (s.kind) {
      case StmtKind::expression: eval(*static_cast<const ExpressionStmt&>(s).expr, f); return Flow::normal;
      case StmtKind::assign: {
        const auto& a = static_cast<const AssignStmt&>(s);
        // Evaluated once for all targets, so a = b = [] gives both names the same list.
        Value v = eval(*a.value, f);
        for (const auto& t : a.targets) assign(*t, v, f);
        return Flow::normal;
      }
      case StmtKind::augmented: augmented(static_cast<const AugmentedStmt&>(s), f); return Flow::normal;
      case StmtKind::del:
        for (const auto& t : static_cast<const DelStmt&>(s).targets) del(*t, f);
        return Flow::normal;
      case StmtKind::pass: return Flow::normal;
      case StmtKind::break_: return Flow::break_;
      case StmtKind::continue_: return Flow::continue_;
      case StmtKind::return_: {
        const auto& r = static_cast<const ReturnStmt&>(s);
        return_value_ = r.value ? eval(*r.value, f) : Value();
        return Flow::return_;
      }
      case StmtKind::if_: {
        const auto& i = static_cast<const IfStmt&>(s);
        // Conditions run in order until one holds; those after it are not evaluated.
        for (const auto& [cond, body] : i.branches)
          if (truthy(eval(*cond, f))) return exec_body(body, f);
        return exec_body(i.otherwise, f);
      }
      case StmtKind::for_: return exec_for(static_cast<const ForStmt&>(s), f);
      case StmtKind::while_: {
        const auto& w = static_cast<const WhileStmt&>(s);
        while (true) {
          // Counted for each round even when the body does nothing, so an endless loop meets the
          // step limit.
          step(1);
          // The else body runs when the condition fails, even at the first test; break goes past
          // it.
          if (!truthy(eval(*w.condition, f))) return exec_body(w.otherwise, f);
          Flow flow = exec_body(w.body, f);
          if (flow == Flow::break_) return Flow::normal;
          if (flow == Flow::return_) return flow;
        }
      }
      case StmtKind::def: {
        const auto& d = static_cast<const DefStmt&>(s);
        assign(*d.target, make_function(*d.code, f), f);
        return Flow::normal;
      }
      case StmtKind::try_: return exec_try(static_cast<const TryStmt&>(s), f);
      case StmtKind::output: output_line(static_cast<const OutputStmt&>(s), f); return Flow::normal;
    }
    return Flow::normal;
  }

  // The else body runs when the items run out, not after break or return. The target is an
  // ordinary variable and keeps the last item after the loop.
  Flow exec_for(const ForStmt& s, Frame* f) {
    Value seq = eval(*s.iterable, f);
    Ref<Iterator> it = iterate(seq);
    Value item;
    while (it->next(*this, item)) {
      step(1);
      assign(*s.target, item, f);
      Flow flow = exec_body(s.body, f);
      if (flow == Flow::break_) return Flow::normal;
      if (flow == Flow::return_) return flow;
    }
    return exec_body(s.otherwise, f);
  }

  void augmented(const AugmentedStmt& a, Frame* f) {
    if (a.target->kind == ExprKind::name) {
      const auto& n = static_cast<const NameExpr&>(*a.target);
      // Read before the operand is evaluated: if f rebinds x during x += f(), the sum still starts
      // from the old x and replaces what f stored.
      Value current = load(n, f);
      Value operand = eval(*a.value, f);
      store_name(n, in_place(a.op, current, operand), f);
      return;
    }
    const auto& s = static_cast<const SubscriptExpr&>(*a.target);
    // Object and index are evaluated once for both the read and the write, so a[f()] += 1 calls f
    // once.
    Value object = eval(*s.object, f);
    Value index = eval(*s.index, f);
    Value current = subscript(object, index);
    Value operand = eval(*a.value, f);
    store_item(object, index, in_place(a.op, current, operand));
  }

  // `+=` and `*=` change a list in place, as in Python; other kinds rebind.
  Value in_place(BinaryOp op, const Value& current, const Value& operand) {
    if (current.is_list() && op == BinaryOp::add) {
      // The operand's items are taken out first, so x += x on [1, 2] appends the two original
      // items and gives [1, 2, 1, 2] instead of chasing its own growing end.
      std::vector<Value> more = to_vector(*this, operand);
      List& list = current.as_list();
      reserve_memory(list.items().size() + more.size(), sizeof(Value));
      for (auto& v : more) list.items().push_back(std::move(v));
      list.account();
      // The caller stores this same list back, so other names that hold it see the change too.
      return current;
    }
    if (current.is_list() && op == BinaryOp::mul && operand.is_integral()) {
      // The product is built apart, then its items replace those of the existing list, which stays
      // the same object for its other holders.
      Value repeated = binary(op, current, operand);
      List& list = current.as_list();
      list.items() = repeated.as_list().items();
      list.account();
      return current;
    }
    return binary(op, current, operand);
  }

  void del(const Expr& target, Frame* f) {
    switch (target.kind) {
      case ExprKind::name: delete_name(static_cast<const NameExpr&>(target), f); return;
      case ExprKind::subscript: {
        const auto& s = static_cast<const SubscriptExpr&>(target);
        Value object = eval(*s.object, f);
        Value index = eval(*s.index, f);
        delete_item(object, index);
        return;
      }
      // The remaining case is a tuple or list of targets, deleted in turn; the cast does not check
      // this. If one fails, those before it stay deleted.
      default:
        for (const auto& item : static_cast<const SequenceExpr&>(target).items) del(*item, f);
    }
  }

  // Wraps the try, except and else parts so that finally runs whichever of them ended the
  // statement. An error that is not catchable skips finally as well, so template code cannot delay
  // or drop it.
  Flow exec_try(const TryStmt& t, Frame* f) {
    Flow flow;
    try {
      flow = exec_try_core(t, f);
    } catch (Error& err) {
      if (!err.catchable() || !t.has_finally) throw;
      Flow fin = exec_body(t.finally, f);
      if (fin != Flow::normal) return fin;  // return/break in `finally` drops the error
      throw;
    }
    if (t.has_finally) {
      Flow fin = exec_body(t.finally, f);
      // A return or break here replaces the flow of the try: with return 1 in the body and return
      // 2 in finally, the function gives 2.
      if (fin != Flow::normal) return fin;
    }
    return flow;
  }

  Flow exec_try_core(const TryStmt& t, Frame* f) {
    Flow flow;
    try {
      flow = exec_body(t.body, f);
    } catch (Error& err) {
      if (!err.catchable()) throw;
      const ExceptHandler* handler = nullptr;
      for (const auto& h : t.handlers) {
        // A clause without names takes whatever catchable error arrives. Clauses are tried in
        // order and the first match wins.
        bool match = h.names.empty();
        for (const auto& name : h.names) match = match || err.matches(name);
        if (match) {
          handler = &h;
          break;
        }
      }
      if (!handler) throw;
      if (!handler->as) return exec_body(handler->body, f);
      const auto& as = static_cast<const NameExpr&>(*handler->as);
      store_name(as, Value(Kind::exception, Ref<Object>(make<ExceptionObject>(err.kind(), err.message()))), f);
      Flow result;
      // The name has to go on both ways out, also when the handler itself raises an error.
      try {
        result = exec_body(handler->body, f);
      } catch (...) {
        unbind(as, f);
        throw;
      }
      unbind(as, f);
      return result;
    }
    // The else body stands outside the C++ try above, so its errors do not reach these handlers,
    // though finally still follows.
    if (flow == Flow::normal) flow = exec_body(t.otherwise, f);
    return flow;
  }

  // `except ... as e` unbinds e after its clause (if still bound).
  void unbind(const NameExpr& n, Frame* f) {
    if (n.scope == Scope::global) {
      // The result is ignored because the clause may have deleted the name itself.
      globals_.erase(n.name);
      return;
    }
    auto slot = static_cast<std::size_t>(n.slot);
    f->values[slot] = Value();
    f->bound[slot] = 0;
  }

  void output_line(const OutputStmt& s, Frame* f) {
    // Every expression first; only then is anything appended.
    std::vector<std::string> texts;
    texts.reserve(s.parts.size());
    std::size_t bytes = 0;
    for (const auto& part : s.parts) {
      if (part.kind == OutputPart::Kind::text) {
        texts.push_back(part.text);
      } else {
        Value v = eval(*part.expr, f);
        std::string text;
        try {
          text = convert(v);
        } catch (Error& err) {
          // Conversion happens outside eval(), so the expression's own line is added here rather
          // than the statement's.
          err.set_line_if_unknown(part.expr->line);
          throw;
        }
        if (part.kind == OutputPart::Kind::escaped) text = output::html_escape(text);
        texts.push_back(std::move(text));
      }
      // Measured after escaping, since that is the text which gets stored.
      bytes += texts.back().size();
    }
    // Charged before the first append, so if this throws, output_ is unchanged.
    Heap::charge_bytes(bytes);
    for (auto& t : texts) output_.push_back(std::move(t));
  }

  // None prints as nothing rather than as a word, and bytes print as the UTF-8 text they hold;
  // invalid UTF-8 is left to the strict decoder.
  static std::string convert(const Value& v) {
    switch (v.kind()) {
      case Kind::none: return std::string();
      case Kind::str: return v.as_str();
      case Kind::bytes: return decode_utf8_strict(v.as_bytes());
      default: return str(v);
    }
  }

  Namespace& globals_;
  std::vector<std::string>& output_;
  Limits limits_;
  std::int64_t steps_ = 0;
  int depth_ = 0;
  int call_line_ = 0;  // line of the innermost call expression, for CallContext::line()
  // Set by a return statement and read when a function body ends with Flow::return_.
  Value return_value_;
};

// Walks the nested clauses as one resumable loop, giving one element per call. For [x for a in
// [[1, 2], [3]] for x in a], level 0 takes [1, 2] and level 1 gives 1; the next call resumes at
// level 1 and gives 2; then level 1 runs out, level 0 takes [3], and level 1 opens again to give
// 3.
bool Interpreter::comprehension_next(ComprehensionState& s, Value& value, Value* key) {
  check_stack();  // generators may pull from generators, to any depth
  const auto& clauses = s.expr->clauses;
  if (s.done) return false;
  Frame* frame = s.frame.get();
  if (s.level < 0) {
    s.iterators.resize(clauses.size());
    s.iterators[0] = iterate(s.first);
    s.level = 0;
  }
  while (true) {
    auto level = static_cast<std::size_t>(s.level);
    Value item;
    if (!s.iterators[level]->next(*this, item)) {
      // An inner clause that has run out hands back to the clause outside it, which moves on to
      // its next item; when the outermost runs out, the comprehension is done.
      s.iterators[level] = Ref<Iterator>();
      if (level == 0) {
        s.done = true;
        return false;
      }
      --s.level;
      continue;
    }
    step(1);
    const auto& clause = clauses[level];
    assign(*clause.target, item, frame);
    bool keep = true;
    for (const auto& cond : clause.conditions) {
      if (!truthy(eval(*cond, frame))) {
        keep = false;
        break;
      }
    }
    // A rejected item leaves the level as it is, so the same clause tries its next one.
    if (!keep) continue;
    if (level + 1 == clauses.size()) {
      // The key is evaluated before the value, the same order as in a dict display.
      if (key) *key = eval(*s.expr->key, frame);
      value = eval(*s.expr->element, frame);
      return true;
    }
    ++s.level;
    // Evaluated anew for each item of the outer clause, since it may depend on that item.
    s.iterators[level + 1] = iterate(eval(*clauses[level + 1].iterable, frame));
  }
}

bool Generator::next(CallContext&, Value& out) {
  if (!in_) return false;
  // A generator whose own expressions pull from it would change the state in the middle of a step.
  if (running_) value_error("generator already executing");
  running_ = true;
  struct Reset {
    bool& r;
    ~Reset() { r = false; }
  } reset{running_};
  try {
    return in_->comprehension_next(state_, out, nullptr);
  } catch (...) {
    // An error can leave level pointing at a clause whose iterator was not opened, so the
    // generator is ended and later calls answer false instead of resuming.
    state_.done = true;
    throw;
  }
}

// Runs `fn` with a fresh budget current; empties every container the run made
// when it ends, however it ends.
template <class F>
void with_budget(const Limits& limits, F&& fn) {
  auto* budget = new Budget(limits.max_memory);
  budget->retain();
  // Reference counts alone do not free a cycle, such as a frame holding a function whose closure
  // is that same frame; clearing the containers breaks it. Declared before the two scopes, the
  // cleanup runs after both have ended.
  struct Cleanup {
    Budget* b;
    ~Cleanup() {
      b->clear_containers();
      b->release();
    }
  } cleanup{budget};
  BudgetScope scope(budget);
  StackScope stack;
  // Whatever the caller needs must be copied out within fn, before the containers are emptied.
  fn();
}

std::string evaluate_text(const std::string& expression, Namespace& globals, const Limits& limits,
                          bool as_repr) {
  ExprPtr expr;
  {
    // With no budget current, the constants of the expression are not charged to the run, the same
    // as in compile().
    BudgetScope none(nullptr);
    expr = parse_expression(expression, 1);
    resolve_expression(*expr);
  }
  std::string text;
  // The interpreter needs somewhere to write; what natives append here is dropped on return.
  std::vector<std::string> output;
  with_budget(limits, [&] {
    Interpreter in(globals, output, limits);
    Value v = in.eval(*expr, nullptr);
    // The text is made while the value is still whole, since the cleanup empties containers once
    // this lambda ends.
    text = as_repr ? repr(v) : str(v);
  });
  return text;
}

}  // namespace

std::shared_ptr<const Program> compile(const template_::TemplateProgram& program) {
  BudgetScope none(nullptr);  // constants belong to the program, not to a render
  auto result = std::make_shared<Program>();
  result->body = parse_program(program);
  // Must follow parsing and come before a run: load() and store_name() rely on the resolved scope,
  // slot and hops of a name.
  resolve_program(result->body);
  return result;
}

// Text appended before an error stays in output, and names set until then stay in globals. The
// program is only read, so it can be run again.
void run(const Program& program, Namespace& globals, std::vector<std::string>& output,
         const Limits& limits) {
  with_budget(limits, [&] {
    Interpreter in(globals, output, limits);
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
