/*
 * Implements reference counting for heap objects and the Value operations that build, unpack and
 * name them. The factories make an object and wrap it with its kind tag, and the accessors rely on
 * that tag to cast the shared pointer back to its class. When the last reference goes, release()
 * deletes the object and then drains whatever its destructor freed, using a queue kept separately
 * for each thread.
 */
#include "lang/value.h"

#include <cassert>
#include <vector>

#include "lang/heap.h"
#include "lang/object_pool.h"
#include "lang/objects.h"

namespace spinwatch::lang {
namespace {

// Objects whose count reached zero while another object was being deleted
// wait here, so dropping a deeply nested value never recurses deeply.
thread_local std::vector<const Object*> pending_deletes;
// True while an outer release() on this thread is deleting; nested calls see it and queue their
// object instead of deleting it.
thread_local bool deleting = false;

}  // namespace

// Runs after the derived class's members are destroyed, so the references they held are already
// dropped when the charge is given back.
Object::~Object() { Heap::discharge(*this); }

// The destructor is virtual, so `size` is that of the object's own class.
void* Object::operator new(std::size_t size) { return object_pool::allocate(size); }

void Object::operator delete(void* p, std::size_t size) noexcept {
  object_pool::deallocate(p, size);
}

// For [[[]]], deleting the outer list drops the middle one to zero, which queues it; the loop then
// deletes the middle, which queues the innermost. Each destructor returns before the next starts,
// so stack depth stays flat.
void Object::release() const noexcept {
  if (--refs_ != 0) return;
  if (deleting) {
    pending_deletes.push_back(this);
    return;
  }
  deleting = true;
  delete this;
  while (!pending_deletes.empty()) {
    const Object* next = pending_deletes.back();
    // Popped before the delete, since that destructor may push more objects onto the same vector.
    pending_deletes.pop_back();
    delete next;
  }
  deleting = false;
}

// Takes a reference of its own, so the object outlives the caller's Ref. The assert checks that
// the kind is a heap kind, not that it matches the class.
Value::Value(Kind kind, const Ref<Object>& object) noexcept : kind_(kind), o_(object.get()) {
  assert(is_heap() && o_);
  o_->retain();
}

Value Value::boolean(bool b) noexcept {
  Value v;
  v.kind_ = Kind::boolean;
  // Clears all eight payload bytes, because copies, moves and swaps carry the payload through i_
  // whatever the kind.
  v.i_ = 0;
  v.b_ = b;
  return v;
}

Value Value::integer(std::int64_t i) noexcept {
  Value v;
  v.kind_ = Kind::integer;
  v.i_ = i;
  return v;
}

Value Value::floating(double f) noexcept {
  Value v;
  v.kind_ = Kind::floating;
  v.f_ = f;
  return v;
}

Value Value::str(std::string text) { return Value(Kind::str, make<Str>(std::move(text))); }
Value Value::bytes(std::string data) { return Value(Kind::bytes, make<Bytes>(std::move(data))); }
Value Value::list(std::vector<Value> items) {
  return Value(Kind::list, make<List>(std::move(items)));
}
Value Value::tuple(std::vector<Value> items) {
  return Value(Kind::tuple, make<Tuple>(std::move(items)));
}
Value Value::dict(std::vector<std::pair<Value, Value>> items) {
  return Value(Kind::dict, make<Dict>(std::move(items)));
}
Value Value::range(std::int64_t start, std::int64_t stop, std::int64_t step) {
  return Value(Kind::range, make<Range>(start, stop, step));
}

const std::string& Value::as_str() const noexcept { return str_object().text(); }
const std::string& Value::as_bytes() const noexcept { return bytes_object().data(); }
// The casts from here on check nothing and retain nothing: test the kind first, and keep a Value
// holding the object while the reference is in use.
Str& Value::str_object() const noexcept { return *static_cast<Str*>(o_); }
Bytes& Value::bytes_object() const noexcept { return *static_cast<Bytes*>(o_); }
List& Value::as_list() const noexcept { return *static_cast<List*>(o_); }
Tuple& Value::as_tuple() const noexcept { return *static_cast<Tuple*>(o_); }
Dict& Value::as_dict() const noexcept { return *static_cast<Dict*>(o_); }
Range& Value::as_range() const noexcept { return *static_cast<Range*>(o_); }
DictView& Value::as_view() const noexcept { return *static_cast<DictView*>(o_); }
Function& Value::as_function() const noexcept { return *static_cast<Function*>(o_); }
Native& Value::as_native() const noexcept { return *static_cast<Native*>(o_); }
Method& Value::as_method() const noexcept { return *static_cast<Method*>(o_); }
Iterator& Value::as_iterator() const noexcept { return *static_cast<Iterator*>(o_); }
ExceptionObject& Value::as_exception() const noexcept { return *static_cast<ExceptionObject*>(o_); }

// Any kind but list takes the tuple branch.
const std::vector<Value>& Value::sequence_items() const noexcept {
  return kind_ == Kind::list ? as_list().items() : as_tuple().items();
}

std::string_view kind_name(Kind k) noexcept {
  switch (k) {
    case Kind::none:
      return "NoneType";
    case Kind::boolean:
      return "bool";
    case Kind::integer:
      return "int";
    case Kind::floating:
      return "float";
    case Kind::str:
      return "str";
    case Kind::bytes:
      return "bytes";
    case Kind::list:
      return "list";
    case Kind::tuple:
      return "tuple";
    case Kind::dict:
      return "dict";
    case Kind::range:
      return "range";
    case Kind::view:
      return "dict_keys";  // type_name() tells the three apart
    case Kind::function:
      return "function";
    case Kind::native:
      return "builtin_function_or_method";
    case Kind::method:
      return "builtin_function_or_method";
    case Kind::iterator:
      return "iterator";
    case Kind::exception:
      return "Exception";
  }
  return "object";
}

std::string_view type_name(const Value& v) noexcept {
  if (v.kind() == Kind::iterator) return v.as_iterator().type_name();
  // Names the exception's own kind; the Value's tag would give just "Exception".
  if (v.kind() == Kind::exception) return kind_name(v.as_exception().kind());
  if (v.kind() == Kind::view) return v.as_view().type_name();
  return kind_name(v.kind());
}

Value iterator_value(Ref<Iterator> it) { return Value(Kind::iterator, Ref<Object>(it)); }

Value native_function(std::string name, NativeFn fn) {
  return Value(Kind::native, Ref<Object>(make<Native>(std::move(name), std::move(fn))));
}

}  // namespace spinwatch::lang
