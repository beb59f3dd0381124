#pragma once

// The heap objects behind the non-inline kinds of Value (see value.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lang/error.h"
#include "lang/native.h"
#include "lang/object_pool.h"
#include "lang/value.h"

namespace spinwatch::lang {

// Immutable Unicode text, stored as UTF-8. Lengths, indexes and slices count
// code points; an index of code point offsets is built lazily for non-ASCII
// text, so repeated indexing stays cheap.
class Str : public Object {
 public:
  explicit Str(std::string text);
  const std::string& text() const noexcept { return text_; }
  bool is_ascii() const noexcept { return ascii_; }
  // Number of code points.
  std::size_t length() const;
  // Byte offset of code point `i` (0 <= i <= length()).
  std::size_t offset(std::size_t i) const;
  // The code points [begin, end) as UTF-8.
  std::string_view substr(std::size_t begin, std::size_t end) const;
  // The hash of the text, worked out at the first use: a key such as
  // 'title' is looked up again and again.
  std::size_t hash() const {
    if (!hashed_) {
      hash_ = std::hash<std::string>{}(text_);
      hashed_ = true;
    }
    return hash_;
  }

 private:
  std::string text_;
  bool ascii_;
  mutable bool hashed_ = false;
  mutable std::size_t hash_ = 0;
  mutable std::size_t length_ = SIZE_MAX;
  // Non-ASCII only, built on demand; held apart, so that a text is small.
  mutable std::unique_ptr<std::vector<std::uint32_t>> offsets_;
};

// Immutable bytes.
class Bytes : public Object {
 public:
  explicit Bytes(std::string data);
  const std::string& data() const noexcept { return data_; }

 private:
  std::string data_;
};

// A mutable list. After changing the size of items() directly, call account()
// so the render's memory budget follows (it raises MemoryError past the limit).
class List : public Object {
 public:
  explicit List(std::vector<Value> items);
  const std::vector<Value>& items() const noexcept { return items_; }
  std::vector<Value>& items() noexcept { return items_; }
  void append(Value v);
  void account();
  void clear_references() override;

 private:
  std::vector<Value> items_;
};

class Tuple : public Object {
 public:
  explicit Tuple(std::vector<Value> items);
  const std::vector<Value>& items() const noexcept { return items_; }
  void clear_references() override;
  // For an iterator that hands out a new pair at every step: the pair that
  // `slot` holds from the step before, to be filled again in place, when
  // nothing else refers to it (so no one can see it change); else null.
  static std::vector<Value>* reusable_pair(const Value& slot) noexcept;

 private:
  std::vector<Value> items_;
};

// Hashing and key equality for dict keys: 1, 1.0 and True are one key.
// Both raise TypeError for unhashable values (list, dict).
struct KeyHash {
  std::size_t operator()(const Value& v) const;
};
struct KeyEqual {
  bool operator()(const Value& a, const Value& b) const;
};

// An insertion-ordered dict. Entries live in slots, each with its key's hash;
// erased slots are skipped and compacted away when they pile up. A dict of a
// few slots (a track's fields) has no index: a lookup scans the hashes, which
// lie beside the values, and looks at a key only when its hash matches, so
// reading a record touches the dict, its slots and the value alone.
class Dict : public Object {
 public:
  Dict();
  explicit Dict(std::vector<std::pair<Value, Value>> items);

  std::size_t size() const noexcept { return live_; }
  // Lookups raise TypeError for an unhashable key.
  const Value* find(const Value& key) const;
  Value* find(const Value& key);
  void set(const Value& key, Value value);
  bool erase(const Value& key);
  // Removes and returns the last (key, value) pair inserted; nothing when empty.
  std::optional<std::pair<Value, Value>> pop_last();
  void clear();
  void clear_references() override;

  // Slots in insertion order; a slot that is not live() was erased.
  std::size_t slots() const noexcept { return entries_.size(); }
  bool live(std::size_t slot) const noexcept { return entries_[slot].live; }
  const Value& key(std::size_t slot) const noexcept { return entries_[slot].key; }
  Value& value(std::size_t slot) noexcept { return entries_[slot].value; }
  const Value& value(std::size_t slot) const noexcept { return entries_[slot].value; }
  // The live (key, value) pairs, in order.
  std::vector<std::pair<Value, Value>> items() const;
  // Changes whenever a key is added or removed (iteration checks it).
  std::uint64_t version() const noexcept { return version_; }

 private:
  struct Entry {
    Value key;
    Value value;
    std::size_t hash = 0;
    bool live = true;
  };
  // Slots up to this many are scanned; past it the dict keeps an index.
  static constexpr std::size_t SCANNED_SLOTS = 8;
  // The slot of `key`, whose hash is `hash`, or SIZE_MAX.
  std::size_t slot_of(const Value& key, std::size_t hash) const;
  void account();
  void build_index();
  void compact();
  // Beside the dict in the object pool while they are few.
  std::vector<Entry, object_pool::Allocator<Entry>> entries_;
  // Key to slot, kept only while there are more than SCANNED_SLOTS slots
  // (held apart, so that a small dict is small).
  std::unique_ptr<std::unordered_map<Value, std::size_t, KeyHash, KeyEqual>> index_;
  std::size_t live_ = 0;
  std::uint64_t version_ = 0;
};

// range(start, stop, step): costs nothing until turned into a list.
class Range : public Object {
 public:
  Range(std::int64_t start, std::int64_t stop, std::int64_t step);  // step != 0
  std::int64_t start() const noexcept { return start_; }
  std::int64_t stop() const noexcept { return stop_; }
  std::int64_t step() const noexcept { return step_; }
  // The number of items, which may pass the largest int: range(-2**63, 2**63 - 1).
  std::uint64_t count() const noexcept { return count_; }
  // The number of items as an int, as len() gives it; OverflowError past 64 bits.
  std::int64_t size() const;
  // Item i (i < count()): in range, so the wrapping arithmetic gives it exactly.
  std::int64_t at(std::uint64_t i) const noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(start_) +
                                     i * static_cast<std::uint64_t>(step_));
  }

 private:
  std::int64_t start_, stop_, step_;
  std::uint64_t count_;
};

// What dict.keys(), values() and items() return: a live view of the dict,
// which follows its changes. Emptied at render end like the containers (it
// may be part of a cycle through its dict); an emptied view is empty.
class DictView : public Object {
 public:
  enum class Part : std::uint8_t { keys, values, items };
  DictView(Value dict, Part part);
  Part part() const noexcept { return part_; }
  // The dict, or null once the view was emptied.
  const Dict* dict() const noexcept { return dict_.is_dict() ? &dict_.as_dict() : nullptr; }
  const Value& dict_value() const noexcept { return dict_; }
  std::size_t size() const noexcept { return dict_.is_dict() ? dict_.as_dict().size() : 0; }
  // "dict_keys", "dict_values" or "dict_items".
  std::string_view type_name() const noexcept;
  void clear_references() override { dict_ = Value(); }

 private:
  Value dict_;
  Part part_;
};

// Makes a view of `dict` (a dict value).
Value dict_view(const Value& dict, DictView::Part part);

// A C++ callable (builtins, engine names).
class Native : public Object {
 public:
  Native(std::string name, NativeFn fn);
  const std::string& name() const noexcept { return name_; }
  const NativeFn& fn() const noexcept { return fn_; }

 private:
  std::string name_;
  NativeFn fn_;
};

// A method of a built-in kind bound to its object (`'a'.upper` unevaluated).
class Method : public Object {
 public:
  Method(Value self, std::string name, const MethodFn* fn);
  const Value& self() const noexcept { return self_; }
  const std::string& name() const noexcept { return name_; }
  const MethodFn& fn() const noexcept { return *fn_; }
  void clear_references() override;

 private:
  Value self_;
  std::string name_;
  const MethodFn* fn_;  // owned by the registry, which lives for the process
};

// An iterator: generator expressions and what builtins such as map(), zip()
// and enumerate() return. Iterating an iterator consumes it.
//
// An iterator is emptied with the other containers when its render ends:
// subclasses that hold values override clear_references() to drop them.
class Iterator : public Object {
 public:
  Iterator();
  // Stores the next element in `out` and returns true, or returns false at
  // the end. May run template code (generators) through `ctx`.
  virtual bool next(CallContext& ctx, Value& out) = 0;
  // Python's type name: "generator", "map", "zip", "list_iterator", ...
  virtual std::string_view type_name() const = 0;
};

// The value bound by `except E as e`: str(e) is the message.
class ExceptionObject : public Object {
 public:
  ExceptionObject(ErrorKind kind, std::string message);
  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }

 private:
  ErrorKind kind_;
  std::string message_;
};

// A `def` or `lambda` function value. Its innards belong to the evaluator.
class Function : public Object {
 public:
  const std::string& name() const noexcept { return name_; }

 protected:
  explicit Function(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

// Wraps an iterator object in a Value.
Value iterator_value(Ref<Iterator> it);

}  // namespace spinwatch::lang
