#pragma once

// Values of the statement language.
//
// A Value is 16 bytes: a kind tag and a union. None, bool, int (64-bit) and
// float live inline. Every other kind (str, bytes, list, tuple, dict, range,
// functions, bound methods, iterators, caught exceptions) lives in a heap
// Object that the Value points to and shares: copying a Value copies the
// pointer and bumps the object's intrusive reference count, so `b = a` on a
// list makes both names see one list, as in Python.
//
// Objects made while a render runs are charged to that render's memory budget
// (see heap.h) and released without deep recursion, so a list nested a
// million levels deep can be dropped safely. Containers made by a render are
// emptied when it ends, which breaks any reference cycles it built.
//
// The object classes themselves (Str, List, Dict, ...) are in objects.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spinwatch::lang {

enum class Kind : std::uint8_t {
  none,
  boolean,
  integer,
  floating,
  // Heap kinds from here on.
  str,
  bytes,
  list,
  tuple,
  dict,
  range,
  view,       // dict_keys, dict_values, dict_items: live views of a dict
  function,   // `def` or `lambda`
  native,     // a C++ callable: builtins and the engine's names
  method,     // a method of a built-in kind bound to its object
  iterator,   // generators, and the iterators builtins return
  exception,  // the value bound by `except ... as e`
};

class Object;
class Str;
class Bytes;
class List;
class Tuple;
class Dict;
class Range;
class DictView;
class Function;
class Native;
class Method;
class Iterator;
class ExceptionObject;

// Base of every heap object. Reference counted in place.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // Drops the references this object holds to other objects; used when a
  // render ends, to break cycles among the containers it made.
  virtual void clear_references() {}

  // Small objects live in the object pool (object_pool.h), together.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  void retain() const noexcept { ++refs_; }
  // Deletes the object when the last reference goes. Deletion is iterative:
  // objects freed while another is being deleted wait in a queue.
  void release() const noexcept;
  std::uint32_t ref_count() const noexcept { return refs_; }

 private:
  friend class Budget;
  mutable std::uint32_t refs_ = 0;

 protected:
  // Memory accounting (heap.h): the budget this object is charged to, and
  // how much. Null when it was made outside any render.
  class Budget* budget_ = nullptr;
  std::size_t charged_ = 0;
  // Membership in the budget's list of containers to empty at render end.
  Object* prev_ = nullptr;
  Object* next_ = nullptr;
  friend class Heap;
};

// An owning pointer to a heap object (intrusive reference count).
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->release();
  }
  T* get() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Makes a heap object (charged to the current render, if any).
template <class T, class... A>
Ref<T> make(A&&... args) {
  return Ref<T>(new T(std::forward<A>(args)...));
}

class Value {
 public:
  Value() noexcept : kind_(Kind::none), i_(0) {}
  Value(const Value& o) noexcept : kind_(o.kind_), i_(o.i_) {
    if (is_heap()) o_->retain();
  }
  Value(Value&& o) noexcept : kind_(o.kind_), i_(o.i_) {
    o.kind_ = Kind::none;
    o.i_ = 0;
  }
  Value& operator=(Value o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(i_, o.i_);
    return *this;
  }
  ~Value() {
    if (is_heap()) o_->release();
  }
  // Wraps a heap object; the kind must match the object's class.
  Value(Kind kind, const Ref<Object>& object) noexcept;

  // Factories. Strings are UTF-8 (str) or raw bytes (bytes); `dict` keeps the
  // first position of each key and the last value given for it, and throws a
  // TypeError (lang::Error) for an unhashable key.
  static Value none() noexcept { return Value(); }
  static Value boolean(bool b) noexcept;
  static Value integer(std::int64_t i) noexcept;
  static Value floating(double f) noexcept;
  static Value str(std::string text);
  static Value bytes(std::string data);
  static Value list(std::vector<Value> items);
  static Value tuple(std::vector<Value> items);
  static Value dict(std::vector<std::pair<Value, Value>> items);
  static Value range(std::int64_t start, std::int64_t stop, std::int64_t step = 1);

  Kind kind() const noexcept { return kind_; }
  bool is_heap() const noexcept { return kind_ >= Kind::str; }
  bool is_none() const noexcept { return kind_ == Kind::none; }
  bool is_bool() const noexcept { return kind_ == Kind::boolean; }
  bool is_float() const noexcept { return kind_ == Kind::floating; }
  bool is_str() const noexcept { return kind_ == Kind::str; }
  bool is_bytes() const noexcept { return kind_ == Kind::bytes; }
  bool is_list() const noexcept { return kind_ == Kind::list; }
  bool is_tuple() const noexcept { return kind_ == Kind::tuple; }
  bool is_dict() const noexcept { return kind_ == Kind::dict; }
  bool is_range() const noexcept { return kind_ == Kind::range; }
  bool is_view() const noexcept { return kind_ == Kind::view; }
  // True for int and bool (bool is a kind of int, as in Python).
  bool is_integral() const noexcept { return kind_ == Kind::integer || kind_ == Kind::boolean; }
  // True for int, bool and float.
  bool is_number() const noexcept { return is_integral() || kind_ == Kind::floating; }
  bool is_callable() const noexcept {
    return kind_ == Kind::function || kind_ == Kind::native || kind_ == Kind::method;
  }

  // Accessors: each requires the matching kind (checked only by assert).
  bool as_bool() const noexcept { return b_; }
  // int, or bool as 0/1.
  std::int64_t as_int() const noexcept { return kind_ == Kind::boolean ? (b_ ? 1 : 0) : i_; }
  // float, or int/bool converted.
  double as_float() const noexcept {
    return kind_ == Kind::floating ? f_ : static_cast<double>(as_int());
  }
  const std::string& as_str() const noexcept;    // the UTF-8 text of a str
  const std::string& as_bytes() const noexcept;  // the bytes of a bytes
  Str& str_object() const noexcept;
  Bytes& bytes_object() const noexcept;
  List& as_list() const noexcept;
  Tuple& as_tuple() const noexcept;
  Dict& as_dict() const noexcept;
  Range& as_range() const noexcept;
  DictView& as_view() const noexcept;
  Function& as_function() const noexcept;
  Native& as_native() const noexcept;
  Method& as_method() const noexcept;
  Iterator& as_iterator() const noexcept;
  ExceptionObject& as_exception() const noexcept;
  Object* object() const noexcept { return is_heap() ? o_ : nullptr; }

  // The elements of a list or tuple (requires one of the two).
  const std::vector<Value>& sequence_items() const noexcept;

 private:
  Kind kind_;
  union {
    bool b_;
    std::int64_t i_;
    double f_;
    Object* o_;
  };
};

// Python's type name of a value: "NoneType", "int", "str", "list", ...
std::string_view type_name(const Value& v) noexcept;
// The same as a std::string, for building messages.
inline std::string type_name_string(const Value& v) { return std::string(type_name(v)); }
std::string_view kind_name(Kind k) noexcept;

}  // namespace spinwatch::lang
