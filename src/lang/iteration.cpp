// Iterators over the built-in kinds, and length.

#include "lang/iteration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/objects.h"
#include "lang/registry.h"
#include "lang/utf8_decoding.h"

namespace spinwatch::lang {

namespace {

// The end is checked against the sequence's current size on each call, not against a size stored
// at the start, so pos_ is never used past the end even if the sequence has become shorter.
class SequenceIterator : public Iterator {
 public:
  explicit SequenceIterator(Value seq) : seq_(std::move(seq)) {}
  bool next(CallContext&, Value& out) override {
    if (!seq_.is_heap()) return false;
    const auto& items = seq_.sequence_items();
    if (pos_ >= items.size()) {
      // Dropping the sequence makes the end final: the next call stops at the is_heap() test,
      // whatever has happened to the sequence since.
      seq_ = Value();
      return false;
    }
    out = items[pos_++];
    return true;
  }
  std::string_view type_name() const override {
    return seq_.is_tuple() ? "tuple_iterator" : "list_iterator";
  }
  void clear_references() override { seq_ = Value(); }

 private:
  Value seq_;
  std::size_t pos_ = 0;
};

class StrIterator : public Iterator {
 public:
  explicit StrIterator(Value s) : s_(std::move(s)) {}
  bool next(CallContext&, Value& out) override {
    if (!s_.is_str()) return false;
    const std::string& t = s_.as_str();
    if (pos_ >= t.size()) return false;
    std::size_t start = pos_;
    // next_code_point() moves pos_ past one whole UTF-8 sequence, so the bytes from start to pos_
    // are one character. For "é" at the front, start is 0 and pos_ becomes 2, which gives a
    // two-byte string.
    next_code_point(t, pos_);
    out = Value::str(t.substr(start, pos_ - start));
    return true;
  }
  std::string_view type_name() const override { return "str_ascii_iterator"; }
  void clear_references() override { s_ = Value(); }

 private:
  Value s_;
  std::size_t pos_ = 0;
};

class BytesIterator : public Iterator {
 public:
  explicit BytesIterator(Value b) : b_(std::move(b)) {}
  bool next(CallContext&, Value& out) override {
    if (!b_.is_bytes() || pos_ >= b_.as_bytes().size()) return false;
    // The cast keeps bytes in 0 to 255. Where char is signed, the byte 0xFF would otherwise come
    // out as -1.
    out = Value::integer(static_cast<unsigned char>(b_.as_bytes()[pos_++]));
    return true;
  }
  std::string_view type_name() const override { return "bytes_iterator"; }
  void clear_references() override { b_ = Value(); }

 private:
  Value b_;
  std::size_t pos_ = 0;
};

// Iterates a dict's keys, or (for its views) its values or items.
class DictIterator : public Iterator {
 public:
  using Part = DictView::Part;
  // The version is read through the member d_, because the parameter d has already been moved
  // from. This relies on d_ being declared before version_, as members are initialised in
  // declaration order.
  DictIterator(Value d, Part part)
      : d_(std::move(d)), version_(d_.as_dict().version()), part_(part) {}
  bool next(CallContext&, Value& out) override {
    if (!d_.is_dict()) return false;
    const Dict& d = d_.as_dict();
    // pos_ is a slot number in the dict as it was at construction, so the version is compared
    // before a slot is read.
    if (d.version() != version_) {
      // The dict is let go before the error is raised, so a later call reports the end instead of
      // raising again.
      d_ = Value();
      raise(ErrorKind::runtime_error, "dictionary changed size during iteration");
    }
    while (pos_ < d.slots() && !d.live(pos_)) ++pos_;
    if (pos_ >= d.slots()) return false;
    // Slots that are not live were skipped above. With slots 0 and 2 live and 1 dead, the first
    // call yields slot 0 and leaves pos_ at 1, and the second skips to slot 2.
    std::size_t slot = pos_++;
    if (part_ == Part::keys) {
      out = d.key(slot);
    } else if (part_ == Part::values) {
      out = d.value(slot);
    } else if (std::vector<Value>* pair = Tuple::reusable_pair(out)) {
      // A loop that unpacks the pair and keeps nothing gets it filled again.
      (*pair)[0] = d.key(slot);
      (*pair)[1] = d.value(slot);
    } else {
      out = Value::tuple({d.key(slot), d.value(slot)});
    }
    return true;
  }
  std::string_view type_name() const override {
    return part_ == Part::keys     ? "dict_keyiterator"
           : part_ == Part::values ? "dict_valueiterator"
                                   : "dict_itemiterator";
  }
  void clear_references() override { d_ = Value(); }

 private:
  Value d_;
  std::uint64_t version_;
  std::size_t pos_ = 0;
  Part part_;
};

class RangeIterator : public Iterator {
 public:
  // Start, step and count are copied out of the range, so the iterator holds no reference to it
  // and has none to clear.
  explicit RangeIterator(const Range& r) : next_(r.start()), step_(r.step()), left_(r.count()) {}
  bool next(CallContext&, Value& out) override {
    if (left_ == 0) return false;
    out = Value::integer(next_);
    // The step is added only if another value is due. Adding it after the last one could overflow:
    // a range holding just 2^63 - 2 with step 5 would leave the signed 64-bit range, which is
    // undefined behaviour.
    if (--left_ > 0) next_ += step_;
    return true;
  }
  std::string_view type_name() const override { return "range_iterator"; }

 private:
  std::int64_t next_, step_;
  std::uint64_t left_;
};

}  // namespace

// Containers and ranges get a new iterator that starts at the front. An iterator is returned as
// itself, so looping over it again goes on from where it stopped.
Ref<Iterator> iterate(const Value& v) {
  switch (v.kind()) {
    case Kind::list:
    case Kind::tuple:
      return make<SequenceIterator>(v);
    case Kind::str:
      return make<StrIterator>(v);
    case Kind::bytes:
      return make<BytesIterator>(v);
    case Kind::dict:
      return make<DictIterator>(v, DictView::Part::keys);
    case Kind::view: {
      const DictView& view = v.as_view();
      // A view with no dict behind it is treated as empty, by walking an empty tuple.
      if (!view.dict()) return make<SequenceIterator>(Value::tuple({}));
      return make<DictIterator>(view.dict_value(), view.part());
    }
    case Kind::range:
      return make<RangeIterator>(v.as_range());
    case Kind::iterator:
      return Ref<Iterator>(&v.as_iterator());
    default:
      type_error("'" + type_name_string(v) + "' object is not iterable");
  }
}

// Lists, tuples and ranges know their size, so memory and steps are accounted for in one go before
// anything is copied. Other kinds go through iterate() and are accounted for as they are read.
std::vector<Value> to_vector(CallContext& ctx, const Value& v) {
  std::vector<Value> out;
  if (v.is_list() || v.is_tuple()) {
    const auto& items = v.sequence_items();
    reserve_memory(items.size(), sizeof(Value));
    ctx.step(static_cast<std::int64_t>(items.size()));
    out = items;
    return out;
  }
  if (v.is_range()) {
    const Range& r = v.as_range();
    std::int64_t n = r.size();
    reserve_memory(static_cast<std::size_t>(n), sizeof(Value));
    ctx.step(n);
    out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
      out.push_back(Value::integer(r.at(static_cast<std::uint64_t>(i))));
    return out;
  }
  Ref<Iterator> it = iterate(v);
  Value x;
  while (it->next(ctx, x)) {
    ctx.step();
    // Checked only when the vector is full and about to reallocate. The factor of two allows for
    // growth by doubling: at 4 elements of capacity 4, the check covers 5 times 2 values, enough
    // for a new buffer of 8.
    if (out.size() == out.capacity()) reserve_memory(out.size() + 1, 2 * sizeof(Value));
    out.push_back(std::move(x));
  }
  return out;
}

std::int64_t length(const Value& v) {
  switch (v.kind()) {
    case Kind::str:
      // The string object is asked for its length, since the size of as_str() counts bytes and "é"
      // takes two of them.
      return static_cast<std::int64_t>(v.str_object().length());
    case Kind::bytes:
      return static_cast<std::int64_t>(v.as_bytes().size());
    case Kind::list:
    case Kind::tuple:
      return static_cast<std::int64_t>(v.sequence_items().size());
    case Kind::dict:
      return static_cast<std::int64_t>(v.as_dict().size());
    case Kind::view:
      return static_cast<std::int64_t>(v.as_view().size());
    case Kind::range:
      return v.as_range().size();
    default:
      type_error("object of type '" + type_name_string(v) + "' has no len()");
  }
}

}  // namespace spinwatch::lang
