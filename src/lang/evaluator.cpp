// Evaluating expressions and calls.

#include "lang/interpreter.h"

#include <algorithm>

#include "lang/arithmetic.h"
#include "lang/comparison.h"
#include "lang/indexing.h"
#include "lang/iteration.h"
#include "lang/registry.h"
#include "text/html_escape.h"

namespace spinwatch::lang::runtime {
namespace {

// The noun follows the count: 1 gives "1 positional argument", while 0 and 2 give the plural.
std::string arguments_phrase(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " positional argument" : " positional arguments");
}

// The "too many" message gives no actual count because `got` may be capped: unpacking five
// generated items into two targets arrives here as 3, since unpack stops one past the expected
// number. Both value_error calls throw, so returning means that the counts agree.
void check_unpacked_count(std::size_t got, std::size_t expected) {
  if (got != expected) {
    if (got > expected)
      value_error("too many values to unpack (expected " + std::to_string(expected) + ")");
    value_error("not enough values to unpack (expected " + std::to_string(expected) + ", got " +
                std::to_string(got) + ")");
  }
}

}  // namespace

// Native functions and bound methods are charged their step here, while call_function charges its
// own. A method called by name in an expression does not pass through here: call_expr runs it
// directly.
Value Interpreter::call(const Value& callee, Args args) {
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
    case Kind::function:
      return call_function(static_cast<UserFunction&>(callee.as_function()), args);
    default:
      type_error("'" + std::string(type_name(callee)) + "' object is not callable");
  }
}

// Wraps eval_inner, which comes back here for its operands, so nested expressions pass the stack
// check and can put their own line on an error.
Value Interpreter::eval(const Expr& e, Frame* f) {
  // Constants are the commonest operand and can neither recurse nor fail.
  if (e.kind == ExprKind::constant) return static_cast<const ConstantExpr&>(e).value;
  check_stack();
  try {
    return eval_inner(e, f);
  } catch (Error& err) {
    // An operand's failure passes its own eval first, so in an expression spread over several
    // lines the error keeps the operand's line rather than the line of the whole.
    err.set_line_if_unknown(e.line);
    // Charged again at each level the error passes: through three nested expressions it costs
    // three times UNWIND_STEPS. A template that raises and catches in a loop thus pays for the
    // unwinding too.
    if (err.catchable()) step(UNWIND_STEPS);
    throw;
  }
}

Value Interpreter::eval_inner(const Expr& e, Frame* f) {
  switch (e.kind) {
    case ExprKind::constant:
      return static_cast<const ConstantExpr&>(e).value;
    case ExprKind::name:
      return load(static_cast<const NameExpr&>(e), f);
    case ExprKind::tuple:
    case ExprKind::list: {
      const auto& s = static_cast<const SequenceExpr&>(e);
      std::vector<Value> items;
      items.reserve(s.items.size());
      for (const auto& item : s.items) items.push_back(eval(*item, f));
      return e.kind == ExprKind::list ? Value::list(std::move(items))
                                      : Value::tuple(std::move(items));
    }
    case ExprKind::dict: {
      const auto& d = static_cast<const DictExpr&>(e);
      Value result = Value::dict({});
      Dict& dict = result.as_dict();
      for (const auto& [k, v] : d.items) {
        // The key is evaluated in a statement of its own because C++ does not fix the order in
        // which arguments are evaluated; inside the set call the value might run first.
        Value key = eval(*k, f);
        dict.set(key, eval(*v, f));
      }
      return result;
    }
    case ExprKind::unary: {
      const auto& u = static_cast<const UnaryExpr&>(e);
      Value v = eval(*u.operand, f);
      switch (u.op) {
        case UnaryOp::neg:
          return negate(v);
        case UnaryOp::pos:
          return positive(v);
        case UnaryOp::invert:
          return invert(v);
        case UnaryOp::not_:
          return Value::boolean(!truthy(v));
      }
      return v;
    }
    case ExprKind::binary: {
      const auto& b = static_cast<const BinaryExpr&>(e);
      // Two statements rather than two arguments of `binary`, so that the left operand runs first
      // whatever the C++ compiler would choose.
      Value left = eval(*b.left, f);
      Value right = eval(*b.right, f);
      return binary(b.op, left, right);
    }
    case ExprKind::boolean: {
      const auto& b = static_cast<const BoolExpr&>(e);
      Value left = eval(*b.left, f);
      // One test serves both operators. `and` stops on a falsy left (false != true), `or` on a
      // truthy one (true != false). The result is the operand itself, not a boolean: '' or 'x'
      // gives 'x'.
      if (truthy(left) != b.is_and) return left;
      return eval(*b.right, f);
    }
    case ExprKind::compare: {
      const auto& c = static_cast<const CompareExpr&>(e);
      Value left = eval(*c.operands[0], f);
      if (c.ops.size() == 1) {
        // Nothing is evaluated after the right operand: it can be compared
        // where it lies ('album' in t). Not an iterator: `in` runs a
        // generator's code, which could replace the value in its place.
        const Value* right = value_in_place(*c.operands[1], f);
        // A null here costs nothing: value_in_place evaluates no code, so the loop below can
        // evaluate the operand normally without running anything twice.
        if (right != nullptr && right->kind() != Kind::iterator)
          return Value::boolean(compare(c.ops[0], left, *right));
      }
      // A chain has one operand more than it has operators. In 1 < 3 < 2 the first test passes, 3
      // moves into `left`, and 3 < 2 ends it with false. A middle operand is evaluated once, and
      // those after a failed test not at all.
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
    case ExprKind::call:
      return call_expr(static_cast<const CallExpr&>(e), f);
    case ExprKind::attribute: {
      const auto& a = static_cast<const AttributeExpr&>(e);
      Value object = eval(*a.object, f);
      // Attributes are looked up among the methods of the object's kind and nowhere else. The
      // Method made here carries the object along, so it can be stored and called later through
      // `call`.
      const MethodFn* fn = find_method(object, a.name);
      return Value(Kind::method, Ref<Object>(make<Method>(object, a.name, fn)));
    }
    case ExprKind::subscript: {
      const auto& s = static_cast<const SubscriptExpr&>(e);
      if (s.index->kind == ExprKind::constant) {
        // A record's field by its name (t['title']): nothing is evaluated
        // after the object, so it is read where it lies, and the key is not
        // copied.
        Value held;
        const Value* object = value_in_place(*s.object, f);
        // Null also covers an unbound name or a missing inner key; evaluating the object the
        // ordinary way then raises the proper error, or finds a builtin. `held` keeps the result
        // alive while `object` points at it.
        if (object == nullptr) {
          held = eval(*s.object, f);
          object = &held;
        }
        const Value& key = static_cast<const ConstantExpr&>(*s.index).value;
        if (object->kind() == Kind::dict) {
          if (const Value* found = object->as_dict().find(key)) return *found;
        }
        // Objects that are not dicts come here too, such as a list read with a constant index
        // (row[0]).
        return subscript(*object, key);  // raises as any missing key does
      }
      Value object = eval(*s.object, f);
      Value index = eval(*s.index, f);
      return subscript(object, index);
    }
    case ExprKind::slice: {
      const auto& s = static_cast<const SliceExpr&>(e);
      Value object = eval(*s.object, f);
      // An omitted part becomes a default Value, the same that a function without a `return`
      // yields.
      Value start = s.start ? eval(*s.start, f) : Value();
      Value stop = s.stop ? eval(*s.stop, f) : Value();
      Value stride = s.step ? eval(*s.step, f) : Value();
      return slice(object, start, stop, stride);
    }
    case ExprKind::lambda:
      return make_function(*static_cast<const LambdaExpr&>(e).code, f);
    case ExprKind::comprehension:
      return comprehension(static_cast<const ComprehensionExpr&>(e), f);
  }
  return Value();
}

// Membership in an iterator has to consume it. Testing for 2 in a generator of 1, 2, 3 takes the
// first two items and leaves 3 for the next reader; a failed search uses it up. A step per item
// lets the step limit end a search through an endless generator.
bool Interpreter::compare(CompareOp op, const Value& left, const Value& right) {
  if ((op == CompareOp::in || op == CompareOp::not_in) && right.kind() == Kind::iterator) {
    Iterator& it = right.as_iterator();
    Value x;
    bool found = false;
    while (!found && it.next(*this, x)) {
      step(1);
      found = same_or_equal(x, left);
    }
    return op == CompareOp::in ? found : !found;
  }
  return compare_op(op, left, right);
}

Value Interpreter::load(const NameExpr& n, Frame* f) {
  switch (n.scope) {
    case Scope::global: {
      // The template's own globals come before the builtins, so assigning to a builtin's name
      // hides it until that name is deleted.
      if (const Value* v = global_place(n)) return *v;
      if (const Value* b = registry().builtin(n.name)) return *b;
      raise(ErrorKind::name_error, "name '" + n.name + "' is not defined");
    }
    case Scope::local: {
      auto slot = static_cast<std::size_t>(n.slot);
      // A separate flag marks a slot as bound, because the value alone could not tell an
      // unassigned variable from one that holds None.
      if (!f->bound[slot])
        raise(ErrorKind::unbound_local_error, "cannot access local variable '" + n.name +
                                                  "' where it is not associated with a value");
      return f->values[slot];
    }
    case Scope::enclosing: {
      Frame* frame = f;
      // `hops` counts links to parent frames: 1 reads from the frame in which the running function
      // or comprehension was created, 2 from that frame's parent.
      for (int i = 0; i < n.hops; ++i) frame = frame->parent.get();
      auto slot = static_cast<std::size_t>(n.slot);
      if (!frame || !frame->bound[slot])
        raise(ErrorKind::name_error,
              "cannot access free variable '" + n.name +
                  "' where it is not associated with a value in enclosing scope");
      return frame->values[slot];
    }
  }
  return Value();
}

// Finds a stored value without evaluating, copying or raising anything. Null means "evaluate it
// the usual way", not "missing". The pointer must be used before further template code runs, since
// an assignment or deletion could replace or remove what it points to.
const Value* Interpreter::value_in_place(const Expr& e, Frame* f) {
  switch (e.kind) {
    case ExprKind::constant:
      return &static_cast<const ConstantExpr&>(e).value;
    case ExprKind::name: {
      const auto& n = static_cast<const NameExpr&>(e);
      // A builtin's name gives null here, as it has no place among the globals; the caller's eval
      // then finds it through `load`.
      if (n.scope == Scope::global) return global_place(n);
      Frame* frame = f;
      if (n.scope == Scope::enclosing) {
        for (int i = 0; i < n.hops && frame != nullptr; ++i) frame = frame->parent.get();
      }
      const auto slot = static_cast<std::size_t>(n.slot);
      return frame != nullptr && frame->bound[slot] ? &frame->values[slot] : nullptr;
    }
    case ExprKind::subscript: {
      const auto& s = static_cast<const SubscriptExpr&>(e);
      if (s.index->kind != ExprKind::constant) return nullptr;
      const Value& key = static_cast<const ConstantExpr&>(*s.index).value;
      // Recursion follows chains of fields: for t['album']['title'] it finds t, then the dict
      // under 'album', then the value under 'title'. A null at any stage ends the chain.
      const Value* object = value_in_place(*s.object, f);
      if (object == nullptr || object->kind() != Kind::dict || !key.is_str()) return nullptr;
      return object->as_dict().find(key);
    }
    default:
      return nullptr;
  }
}

// Remembers where each global lies, by slot, so repeated uses skip the lookup by name. Pointers
// are dropped when the erasure count changes but not when names are added, so this relies on
// globals_ keeping existing values at their addresses as it grows. Whatever removes a global must
// change that count.
Value* Interpreter::global_place(const NameExpr& n) {
  if (globals_.erasures() != erasures_seen_) {
    std::fill(global_places_.begin(), global_places_.end(), nullptr);
    erasures_seen_ = globals_.erasures();
  }
  // A reference to the cache entry, so that a place found below is remembered. A failed lookup
  // leaves it null and is tried again next time, which is how a global defined later gets noticed.
  Value*& place = global_places_[static_cast<std::size_t>(n.slot)];
  if (place == nullptr) place = globals_.find(n.key());
  return place;
}

void Interpreter::store_name(const NameExpr& n, Value v, Frame* f) {
  if (n.scope == Scope::global) {
    // Overwriting the value where it lies keeps the cached pointer good.
    if (Value* place = global_place(n)) {
      *place = std::move(v);
    } else {
      globals_.set(n.key(), std::move(v));
    }
    return;
  }
  Frame* frame = f;
  // The scope is not tested here: `hops` alone picks the frame, and 0 means f itself.
  for (int i = 0; i < n.hops; ++i) frame = frame->parent.get();
  auto slot = static_cast<std::size_t>(n.slot);
  frame->values[slot] = std::move(v);
  frame->bound[slot] = 1;
}

void Interpreter::delete_name(const NameExpr& n, Frame* f) {
  if (n.scope == Scope::global) {
    if (!globals_.erase(n.name))
      raise(ErrorKind::name_error, "name '" + n.name + "' is not defined");
    return;
  }
  auto slot = static_cast<std::size_t>(n.slot);
  if (!f->bound[slot])
    raise(ErrorKind::unbound_local_error,
          "cannot access local variable '" + n.name + "' where it is not associated with a value");
  // Emptying the slot lets go of the object at once instead of holding it until the frame ends;
  // the flag is what makes later reads fail.
  f->values[slot] = Value();
  f->bound[slot] = 0;
}

// Binds `value` to a target: a name, an item, or a tuple/list of targets.
void Interpreter::assign(const Expr& target, const Value& value, Frame* f) {
  switch (target.kind) {
    case ExprKind::name:
      store_name(static_cast<const NameExpr&>(target), value, f);
      return;
    case ExprKind::subscript: {
      const auto& s = static_cast<const SubscriptExpr&>(target);
      Value object = eval(*s.object, f);
      Value index = eval(*s.index, f);
      try {
        // The object and index expressions put their own lines on errors, but store_item is not an
        // expression. Without this the error would get the line of the enclosing statement, which
        // can differ from the target's.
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
      // A tuple cannot change while its items are assigned, so they need no
      // copy (a loop over pairs unpacks one at every step); `keep` holds it
      // should `value` name something that an assignment replaces. A list is
      // copied: assigning to its own items could change it meanwhile.
      const Value keep = value;
      std::vector<Value> copied;
      if (value.is_list())
        copied = value.sequence_items();
      else if (!value.is_tuple())
        copied = unpack(value, targets.size());
      const std::vector<Value>& items = value.is_tuple() ? keep.sequence_items() : copied;
      // Counted before the first target is bound, so a mismatch changes no variable.
      check_unpacked_count(items.size(), targets.size());
      // Targets may nest, as in a, (b, c) = pair, and are bound from left to right. If a later one
      // fails, the earlier ones keep their new values.
      for (std::size_t i = 0; i < targets.size(); ++i) assign(*targets[i], items[i], f);
      return;
    }
    default:
      raise(ErrorKind::syntax_error, "cannot assign to this expression");
  }
}

// Takes at most `expected` + 1 elements, so unpacking an endless iterator ends.
std::vector<Value> Interpreter::unpack(const Value& value, std::size_t expected) {
  if (value.is_none() || value.is_number() || value.is_callable() ||
      value.kind() == Kind::exception)
    type_error("cannot unpack non-iterable " + std::string(type_name(value)) + " object");
  // A range knows its length, so one that is too long is refused without producing any item. A
  // short one goes on, and check_unpacked_count reports it.
  if (value.is_range() && value.as_range().count() > expected)
    value_error("too many values to unpack (expected " + std::to_string(expected) + ")");
  Ref<Iterator> it = iterate(value);
  std::vector<Value> items;
  Value x;
  // The size is tested before next is called, so nothing past the surplus item is taken from the
  // iterator. With two targets, a third item is pulled to prove there are too many, and a fourth
  // is not.
  while (items.size() <= expected && it->next(*this, x)) {
    step(1);
    items.push_back(std::move(x));
  }
  return items;
}

// The result is never null: an unknown name raises here, so callers can use it without a test.
const MethodFn* Interpreter::find_method(const Value& object, const std::string& name) {
  const MethodFn* fn = registry().method(object.kind(), name);
  if (!fn)
    raise(ErrorKind::attribute_error,
          "'" + std::string(type_name(object)) + "' object has no attribute '" + name + "'");
  return fn;
}

// Arguments are evaluated in the order written, whatever their form, and a starred one is expanded
// on the spot: f(*[1, 2], 3) passes 1, 2, 3.
Args Interpreter::build_args(const CallExpr& c, Frame* f) {
  Args args;
  for (const auto& a : c.args) {
    switch (a.kind) {
      case Argument::Kind::positional:
        args.positional.push_back(eval(*a.value, f));
        break;
      case Argument::Kind::star: {
        Value seq = eval(*a.value, f);
        if (!seq.is_list() && !seq.is_tuple() && !seq.is_str() && !seq.is_bytes() &&
            !seq.is_dict() && !seq.is_range() && !seq.is_view() && seq.kind() != Kind::iterator)
          type_error("argument after * must be an iterable, not " + std::string(type_name(seq)));
        for (auto& v : to_vector(*this, seq)) args.positional.push_back(std::move(v));
        break;
      }
      case Argument::Kind::keyword:
        // Repeated names are not looked for at this point; for template functions bind_arguments
        // reports them.
        args.keywords.emplace_back(a.name, eval(*a.value, f));
        break;
      case Argument::Kind::double_star: {
        Value d = eval(*a.value, f);
        if (!d.is_dict())
          type_error("argument after ** must be a mapping, not " + std::string(type_name(d)));
        for (auto& [k, v] : d.as_dict().items()) {
          if (!k.is_str()) type_error("keywords must be strings");
          // Compares with the keywords gathered so far, so f(a=1, **{'a': 2}) fails here, as do
          // two ** dicts that share a key.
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

Value Interpreter::call_expr(const CallExpr& c, Frame* f) {
  if (c.callee->kind == ExprKind::attribute) {
    // A method call needs no bound-method object.
    const auto& a = static_cast<const AttributeExpr&>(*c.callee);
    Value object = eval(*a.object, f);
    const MethodFn* fn;
    try {
      // The method is looked up before the arguments are evaluated, so an unknown name fails
      // without running their code. The error takes the attribute's line, which in a chain of
      // calls over several lines may not be the call's.
      fn = find_method(object, a.name);
    } catch (Error& err) {
      err.set_line_if_unknown(a.line);
      throw;
    }
    Args args = build_args(c, f);
    step(1);
    // Set after the arguments are built, because calls among them set call_line_ to their own
    // lines.
    call_line_ = c.line;
    return (*fn)(*this, object, args);
  }
  Value callee = eval(*c.callee, f);
  Args args = build_args(c, f);
  call_line_ = c.line;
  return call(callee, std::move(args));
}

// Default values are evaluated once, when the definition runs, and then serve all calls. The
// function shares ownership of the defining frame, which keeps its variables alive after that
// frame's code has ended. The code is held by plain pointer, so the parsed program must outlive
// the function.
Value Interpreter::make_function(const FunctionCode& code, Frame* f) {
  std::vector<Value> defaults;
  defaults.reserve(code.defaults.size());
  for (const auto& d : code.defaults) defaults.push_back(eval(*d, f));
  return Value(Kind::function,
               Ref<Object>(make<UserFunction>(&code, std::move(defaults), Ref<Frame>(f))));
}

Value Interpreter::call_function(UserFunction& fn, Args& args) {
  const FunctionCode& code = *fn.code;
  if (depth_ >= limits_.max_depth)
    raise(ErrorKind::recursion_error, "maximum recursion depth exceeded");
  step(1);
  check_stack();
  // The parent is the frame where the function was defined, not the caller's, so free variables
  // resolve by where the code stands.
  Ref<Frame> frame = make<Frame>(code.slot_count, fn.closure);
  bind_arguments(fn, args, *frame);
  // A destructor lowers the depth again, so the count is also right after an exception; otherwise
  // caught errors would gradually use up the recursion limit.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(depth_);
  if (code.expression) return eval(*code.expression, frame.get());
  // An outer `return` may be waiting while this call runs: its value is already set when a
  // `finally` clause calls a function. Without the saved copy, a `return` in here would overwrite
  // it.
  Value saved = std::move(return_value_);
  Flow flow = exec_body(code.body, frame.get());
  // A body that ends without `return` yields a default Value.
  Value result = flow == Flow::return_ ? std::move(return_value_) : Value();
  return_value_ = std::move(saved);
  return result;
}

// Parameters take the first n slots of the frame in the order declared, so a parameter's index is
// also its slot. The bound flags tell which ones are still open as positional arguments, keywords
// and defaults are applied in turn.
void Interpreter::bind_arguments(const UserFunction& fn, Args& args, Frame& frame) {
  const FunctionCode& code = *fn.code;
  std::size_t n = code.params.size();
  std::string who = code.qualname + "()";
  // CPython's order: positional arguments first, then the keywords (an
  // unknown or repeated name), and only then too many positional ones.
  std::size_t given = args.positional.size();
  // Surplus positional arguments are skipped for now, which keeps the writes within the parameter
  // slots.
  for (std::size_t i = 0; i < given && i < n; ++i) {
    frame.values[i] = std::move(args.positional[i]);
    frame.bound[i] = 1;
  }
  for (auto& [name, value] : args.keywords) {
    std::size_t i = 0;
    while (i < n && code.params[i] != name) ++i;
    if (i == n) type_error(who + " got an unexpected keyword argument '" + name + "'");
    // For a function with parameters a and b, f(1, a=2) stops here, since the 1 has already bound
    // a.
    if (frame.bound[i]) type_error(who + " got multiple values for argument '" + name + "'");
    frame.values[i] = std::move(value);
    frame.bound[i] = 1;
  }
  if (given > n) {
    // With three parameters, one of them with a default, `required` is 2 and the message says
    // "from 2 to 3 positional arguments".
    std::size_t required = n - fn.defaults.size();
    // With defaults CPython says "from 0 to 1 positional arguments": plural.
    std::string takes = required == n ? arguments_phrase(n)
                                      : "from " + std::to_string(required) + " to " +
                                            std::to_string(n) + " positional arguments";
    type_error(who + " takes " + takes + " but " + std::to_string(given) +
               (given == 1 ? " was given" : " were given"));
  }
  // Defaults belong to the last parameters. With three parameters and two defaults this is 1, so
  // the parameter at index 2 takes defaults[1], and index 0 has none to fall back on.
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
      // Two names are joined as 'a' and 'b', three as 'a', 'b', and 'c', with a comma before the
      // "and".
      if (i > 0)
        list += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
      list += missing[i];
    }
    type_error(who + " missing " + std::to_string(missing.size()) + " required " +
               (missing.size() == 1 ? "positional argument: " : "positional arguments: ") + list);
  }
}

Value Interpreter::comprehension(const ComprehensionExpr& c, Frame* f) {
  ComprehensionState s;
  s.expr = &c;
  // The first iterable is evaluated at once and in the surrounding frame, even for a generator.
  // Those of later clauses wait until an outer item is bound and run in the comprehension's own
  // frame.
  s.first = eval(*c.clauses.front().iterable, f);
  // A frame of its own keeps the loop variables out of the surrounding scope, while its parent
  // link still reaches the names there.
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

// Runs the nested `for` clauses as a loop that can pause, producing one element per call. `level`
// is the clause being advanced, negative before the start. With x in [1, 2] and y in [10, 20], the
// first two calls give y its two values under x = 1; the third finds y exhausted, drops to level
// 0, takes x = 2 and opens y anew.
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
      s.iterators[level] = Ref<Iterator>();
      if (level == 0) {
        // Later calls must stop at this flag, because the outermost iterator has just been
        // released.
        s.done = true;
        return false;
      }
      --s.level;
      continue;
    }
    // Charged before the conditions are tested, so items that a filter rejects count too, and an
    // endless source with nothing to accept still uses up steps.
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
    // Goes on to the next item of the same clause; inner clauses are not opened for a rejected
    // item.
    if (!keep) continue;
    if (level + 1 == clauses.size()) {
      if (key) *key = eval(*s.expr->key, frame);
      value = eval(*s.expr->element, frame);
      return true;
    }
    ++s.level;
    // Evaluated afresh for each accepted outer item, so it can depend on the outer variable, as in
    // "for row in rows for x in row".
    s.iterators[level + 1] = iterate(eval(*clauses[level + 1].iterable, frame));
  }
}

bool Generator::next(CallContext&, Value& out) {
  if (!in_) return false;
  // Refuses a generator whose own expressions pull from it while it is producing an element. The
  // test comes before Reset is set up, so the refused inner call does not clear the flag that the
  // outer one still needs.
  if (running_) value_error("generator already executing");
  running_ = true;
  struct Reset {
    bool& r;
    ~Reset() { r = false; }
  } reset{running_};
  try {
    return in_->comprehension_next(state_, out, nullptr);
  } catch (...) {
    // A failure ends the generator for good: if the template catches the error and asks again, it
    // gets the end of the sequence, not a resumed loop.
    state_.done = true;
    throw;
  }
}

}  // namespace spinwatch::lang::runtime
