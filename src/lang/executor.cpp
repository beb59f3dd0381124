// Running statements and output lines.

#include "lang/interpreter.h"

#include <charconv>
#include <new>
#include <stdexcept>

#include "lang/arithmetic.h"
#include "lang/comparison.h"
#include "lang/indexing.h"
#include "lang/iteration.h"
#include "lang/registry.h"
#include "lang/text_form.h"
#include "lang/utf8_decoding.h"
#include "text/html_escape.h"

namespace spinwatch::lang::runtime {

void Interpreter::run_module(const Body& body) {
  Flow flow = exec_body(body, nullptr);
  (void)flow;  // break/continue/return at the top level are refused when parsing
}

Flow Interpreter::exec_body(const Body& body, Frame* f) {
  for (const auto& s : body) {
    Flow flow = exec(*s, f);
    if (flow != Flow::normal) return flow;
  }
  return Flow::normal;
}

Flow Interpreter::exec(const Stmt& s, Frame* f) {
  check_stack();
  try {
    return exec_inner(s, f);
  } catch (Error& err) {
    err.set_line_if_unknown(s.line);
    if (err.catchable()) step(UNWIND_STEPS);
    throw;
  }
}

Flow Interpreter::exec_inner(const Stmt& s, Frame* f) {
  switch (s.kind) {
    case StmtKind::expression:
      eval(*static_cast<const ExpressionStmt&>(s).expr, f);
      return Flow::normal;
    case StmtKind::assign: {
      const auto& a = static_cast<const AssignStmt&>(s);
      Value v = eval(*a.value, f);
      for (const auto& t : a.targets) assign(*t, v, f);
      return Flow::normal;
    }
    case StmtKind::augmented:
      augmented(static_cast<const AugmentedStmt&>(s), f);
      return Flow::normal;
    case StmtKind::del:
      for (const auto& t : static_cast<const DelStmt&>(s).targets) del(*t, f);
      return Flow::normal;
    case StmtKind::pass:
      return Flow::normal;
    case StmtKind::break_:
      return Flow::break_;
    case StmtKind::continue_:
      return Flow::continue_;
    case StmtKind::return_: {
      const auto& r = static_cast<const ReturnStmt&>(s);
      return_value_ = r.value ? eval(*r.value, f) : Value();
      return Flow::return_;
    }
    case StmtKind::if_: {
      const auto& i = static_cast<const IfStmt&>(s);
      for (const auto& [cond, body] : i.branches)
        if (truthy(eval(*cond, f))) return exec_body(body, f);
      return exec_body(i.otherwise, f);
    }
    case StmtKind::for_:
      return exec_for(static_cast<const ForStmt&>(s), f);
    case StmtKind::while_: {
      const auto& w = static_cast<const WhileStmt&>(s);
      while (true) {
        step(1);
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
    case StmtKind::try_:
      return exec_try(static_cast<const TryStmt&>(s), f);
    case StmtKind::output:
      output_line(static_cast<const OutputStmt&>(s), f);
      return Flow::normal;
  }
  return Flow::normal;
}

Flow Interpreter::exec_for(const ForStmt& s, Frame* f) {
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

void Interpreter::augmented(const AugmentedStmt& a, Frame* f) {
  if (a.target->kind == ExprKind::name) {
    const auto& n = static_cast<const NameExpr&>(*a.target);
    Value current = load(n, f);
    Value operand = eval(*a.value, f);
    store_name(n, in_place(a.op, current, operand), f);
    return;
  }
  const auto& s = static_cast<const SubscriptExpr&>(*a.target);
  Value object = eval(*s.object, f);
  Value index = eval(*s.index, f);
  Value current = subscript(object, index);
  Value operand = eval(*a.value, f);
  store_item(object, index, in_place(a.op, current, operand));
}

// `+=` and `*=` change a list in place, as in Python; other kinds rebind.
Value Interpreter::in_place(BinaryOp op, const Value& current, const Value& operand) {
  if (current.is_list() && op == BinaryOp::add) {
    std::vector<Value> more = to_vector(*this, operand);
    List& list = current.as_list();
    reserve_memory(list.items().size() + more.size(), sizeof(Value));
    for (auto& v : more) list.items().push_back(std::move(v));
    list.account();
    return current;
  }
  if (current.is_dict() && op == BinaryOp::bit_or) {
    // `d |= x` is d.update(x): any mapping or iterable of pairs.
    Args args;
    args.positional.push_back(operand);
    (*find_method(current, "update"))(*this, current, args);
    return current;
  }
  if (current.is_list() && op == BinaryOp::mul && operand.is_integral()) {
    Value repeated = augmented_binary(op, current, operand);
    List& list = current.as_list();
    list.items() = repeated.as_list().items();
    list.account();
    return current;
  }
  return augmented_binary(op, current, operand);
}

void Interpreter::del(const Expr& target, Frame* f) {
  switch (target.kind) {
    case ExprKind::name:
      delete_name(static_cast<const NameExpr&>(target), f);
      return;
    case ExprKind::subscript: {
      const auto& s = static_cast<const SubscriptExpr&>(target);
      Value object = eval(*s.object, f);
      Value index = eval(*s.index, f);
      delete_item(object, index);
      return;
    }
    default:
      for (const auto& item : static_cast<const SequenceExpr&>(target).items) del(*item, f);
  }
}

Flow Interpreter::exec_try(const TryStmt& t, Frame* f) {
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
    if (fin != Flow::normal) return fin;
  }
  return flow;
}

Flow Interpreter::exec_try_core(const TryStmt& t, Frame* f) {
  Flow flow;
  try {
    try {
      flow = exec_body(t.body, f);
    } catch (const std::bad_alloc&) {
      // Sizes are checked against the budget before anything grows; an
      // allocation that fails all the same is still Python's MemoryError.
      raise(ErrorKind::memory_error, "");
    } catch (const std::length_error&) {
      raise(ErrorKind::memory_error, "");
    }
  } catch (Error& err) {
    if (!err.catchable()) throw;
    const ExceptHandler* handler = nullptr;
    for (const auto& h : t.handlers) {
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
    store_name(
        as, Value(Kind::exception, Ref<Object>(make<ExceptionObject>(err.kind(), err.message()))),
        f);
    Flow result;
    try {
      result = exec_body(handler->body, f);
    } catch (...) {
      unbind(as, f);
      throw;
    }
    unbind(as, f);
    return result;
  }
  if (flow == Flow::normal) flow = exec_body(t.otherwise, f);
  return flow;
}

// `except ... as e` unbinds e after its clause (if still bound).
void Interpreter::unbind(const NameExpr& n, Frame* f) {
  if (n.scope == Scope::global) {
    globals_.erase(n.name);
    return;
  }
  auto slot = static_cast<std::size_t>(n.slot);
  f->values[slot] = Value();
  f->bound[slot] = 0;
}

void Interpreter::output_line(const OutputStmt& s, Frame* f) {
  // The run's lines go out joined in one piece, and a line goes straight onto
  // it: a string per part, or even per line, cost more than evaluating the
  // line. Should an expression fail, what the line had appended is taken
  // back. An expression can output lines of its own (a call of a function
  // that does): those are gathered apart and go in before the line that
  // called them once it ends, in one piece (one at a time, each would move
  // the line's text so far again).
  if (output_.size() == first_piece_) output_.emplace_back();
  const bool outermost = output_depth_ == 0;
  std::string nested;
  std::string& line = outermost ? output_.back() : nested;
  if (outermost) {
    line_start_ = line.size();
    called_lines_.clear();
  }
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(output_depth_);
  // The line is charged once it is whole: until then, each large part asks the
  // budget whether the line with it would fit (an escaped part is up to six
  // times its text). A small part goes in without asking: a line has as many
  // parts as its template text, so what they add is small beside the budget,
  // and asking would cost a render of many short fields a scan of each.
  const auto fits = [&](std::string_view text, bool escape) {
    if (text.size() < 4096) return;
    const std::size_t added = escape ? text::html_escaped_size(text) : text.size();
    reserve_memory((outermost ? line.size() - line_start_ : line.size()) + added);
    // Room for the part at once, not by doubling on the way: a large part
    // then costs its own size, not also the copy of a buffer half as large.
    if (added > line.capacity() - line.size()) line.reserve(line.size() + added);
  };
  try {
    for (const auto& part : s.parts) {
      if (part.kind == OutputPart::Kind::text) {
        line += part.text;
        continue;
      }
      // Most parts are a name or a record's field: read where they lie.
      Value evaluated;
      const Value* in_place = value_in_place(*part.expr, f);
      if (in_place == nullptr) {
        evaluated = eval(*part.expr, f);
        in_place = &evaluated;
      }
      const Value& v = *in_place;
      const bool escaped = part.kind == OutputPart::Kind::escaped;
      try {
        if (v.kind() == Kind::str) {
          // The common case, without a copy of the text.
          if (escaped) {
            fits(v.as_str(), true);
            text::html_escape_to(line, v.as_str());
          } else {
            fits(v.as_str(), false);
            line += v.as_str();
          }
        } else if (v.kind() == Kind::integer) {
          // Digits and a sign: nothing to escape.
          char digits[24];
          const auto end = std::to_chars(digits, digits + sizeof digits, v.as_int()).ptr;
          line.append(digits, static_cast<std::size_t>(end - digits));
        } else {
          const std::string converted = convert(v);
          fits(converted, escaped);
          if (escaped) {
            text::html_escape_to(line, converted);
          } else {
            line += converted;
          }
        }
      } catch (Error& err) {
        err.set_line_if_unknown(part.expr->line);
        throw;
      }
    }
    // Each line is charged a string's bookkeeping as well, as if it were a
    // piece of its own: the budget does not depend on how lines are joined,
    // and endless short lines still stop well within it.
    Heap::charge_bytes((outermost ? line.size() - line_start_ : line.size()) + sizeof(std::string));
  } catch (...) {
    if (outermost) {
      line.resize(line_start_);
      line += called_lines_;
    }
    throw;
  }
  if (!outermost) {
    called_lines_ += nested;
  } else if (!called_lines_.empty()) {
    line.insert(line_start_, called_lines_);
  }
}

std::string Interpreter::convert(const Value& v) {
  switch (v.kind()) {
    case Kind::none:
      return std::string();
    case Kind::str:
      return v.as_str();
    case Kind::bytes:
      return decode_utf8_strict(v.as_bytes());
    default:
      return str(v);
  }
}

}  // namespace spinwatch::lang::runtime
