/*
 * Builds the heap objects behind texts, containers, ranges, views and callables, and keeps the
 * render's memory charge in step with them. Each constructor charges the object's size to Heap,
 * and code that grows a container or builds a text's offset index recharges it with the new total.
 * Dict operations hash the key, let slot_of() turn it into a slot number, then work on that slot,
 * so entries, index and live count have to change together. Containers let go of their values
 * through clear_references(), which breaks cycles between them.
 */
#include "lang/objects.h"

#include "lang/comparison.h"
#include "lang/error.h"
#include "lang/heap.h"
#include "lang/iteration.h"
#include "text/str_predicates.h"
#include "text/utf8.h"

namespace spinwatch::lang {

// Members are initialized in declaration order, so ascii_ is worked out from the filled text_ and
// not from the moved-from parameter. For ASCII text the byte count is the length; otherwise
// length_ stays SIZE_MAX, meaning not counted yet.
Str::Str(std::string text) : text_(std::move(text)), ascii_(text::is_ascii(text_)) {
  Heap::charge(*this, sizeof(Str) + text_.size());
  if (ascii_) length_ = text_.size();
}

std::size_t Str::length() const {
  if (length_ == SIZE_MAX) length_ = text::code_point_count(text_);
  return length_;
}

std::size_t Str::offset(std::size_t i) const {
  if (ascii_) return i;
  // The charge comes before the building, so if it raises, offsets_ is still null and the text is
  // unchanged.
  if (!offsets_) {
    // The index costs four bytes per code point: charge it with the text.
    Heap::recharge(const_cast<Str&>(*this), sizeof(Str) + text_.size() + 4 * (length() + 1));
    auto offsets = std::make_unique<std::vector<std::uint32_t>>();
    offsets->reserve(length() + 1);
    // Bytes of the form 10xxxxxx continue a code point, the others start one. "aéb" takes four
    // bytes and gives 0, 1, 3 and, from the end entry added below, 4, so substr(1, 2) is bytes 1
    // to 3.
    for (std::size_t p = 0; p < text_.size(); ++p)
      if ((static_cast<unsigned char>(text_[p]) & 0xC0) != 0x80)
        offsets->push_back(static_cast<std::uint32_t>(p));
    offsets->push_back(static_cast<std::uint32_t>(text_.size()));
    offsets_ = std::move(offsets);
  }
  return (*offsets_)[i];
}

// The view points into text_, so it is valid only while this Str lives.
std::string_view Str::substr(std::size_t begin, std::size_t end) const {
  std::size_t b = offset(begin), e = offset(end);
  return std::string_view(text_).substr(b, e - b);
}

Bytes::Bytes(std::string data) : data_(std::move(data)) {
  Heap::charge(*this, sizeof(Bytes) + data_.size());
}

List::List(std::vector<Value> items) : items_(std::move(items)) {
  Heap::charge(*this, sizeof(List) + items_.capacity() * sizeof(Value), true);
}

void List::append(Value v) {
  // Only a full vector reallocates, so the memory is asked for just then, before push_back takes
  // it.
  if (items_.size() == items_.capacity()) {
    reserve_memory(items_.capacity() + 1, sizeof(Value));
  }
  items_.push_back(std::move(v));
  account();
}

void List::account() { Heap::recharge(*this, sizeof(List) + items_.capacity() * sizeof(Value)); }

void List::clear_references() {
  // The values are destroyed with the local vector, after items_ is already empty: a destructor
  // that reaches back to this list finds no half-destroyed elements.
  std::vector<Value> old;
  old.swap(items_);
}

Tuple::Tuple(std::vector<Value> items) : items_(std::move(items)) {
  Heap::charge(*this, sizeof(Tuple) + items_.capacity() * sizeof(Value), true);
}

std::vector<Value>* Tuple::reusable_pair(const Value& slot) noexcept {
  if (!slot.is_tuple()) return nullptr;
  Tuple& tuple = slot.as_tuple();
  // A count of 1 means that the slot itself is the only owner. The size test also turns away a
  // tuple that clear_references() has emptied.
  if (tuple.ref_count() != 1 || tuple.items_.size() != 2) return nullptr;
  return &tuple.items_;
}

void Tuple::clear_references() {
  std::vector<Value> old;
  old.swap(items_);
}

std::size_t KeyHash::operator()(const Value& v) const { return hash(v); }
bool KeyEqual::operator()(const Value& a, const Value& b) const { return same_or_equal(a, b); }

Dict::Dict() { Heap::charge(*this, sizeof(Dict), true); }

Dict::Dict(std::vector<std::pair<Value, Value>> items) : Dict() {
  if (items.size() > 1) {
    reserve_memory(items.size(), sizeof(Entry) + sizeof(Value) + 4 * sizeof(void*));
    entries_.reserve(items.size());
  }
  // Going through set() settles duplicates: a repeated key keeps its first position and takes the
  // last value, so a:1, b:2, a:3 gives a:3, b:2.
  for (auto& [k, v] : items) set(k, std::move(v));
}

// What the dict is charged: its slots, and for each key a rough cost of an
// index entry (a node and a bucket), whether or not the index is kept, so
// that a dict's charge does not depend on its size class.
void Dict::account() {
  Heap::recharge(*this, sizeof(Dict) + entries_.capacity() * sizeof(Entry) +
                            live_ * (sizeof(Value) + 4 * sizeof(void*)));
}

namespace {

// The Str of a str value, without a call: lookups do little else.
const Str& text_of(const Value& v) noexcept { return *static_cast<const Str*>(v.object()); }

}  // namespace

std::size_t Dict::slot_of(const Value& key, std::size_t hash) const {
  if (index_) {
    auto it = index_->find(key);
    return it == index_->end() ? SIZE_MAX : it->second;
  }
  if (key.is_str()) {
    // Only a text can equal a text: compare the bytes, without the general
    // comparison, where the hashes match.
    const Object* object = key.object();
    const std::string& text = text_of(key).text();
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
      const Entry& entry = entries_[slot];
      // An erased slot has hash 0, which a real key may have too, so the live test is needed
      // beside the hash test.
      if (entry.hash != hash || !entry.live || !entry.key.is_str()) continue;
      if (entry.key.object() == object || text_of(entry.key).text() == text) return slot;
    }
    return SIZE_MAX;
  }
  const KeyEqual equal;
  for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
    const Entry& entry = entries_[slot];
    if (entry.hash == hash && entry.live && equal(entry.key, key)) return slot;
  }
  return SIZE_MAX;
}

const Value* Dict::find(const Value& key) const {
  // A text keeps its hash; any other key is hashed (which raises for an
  // unhashable one).
  const std::size_t h = key.is_str() ? text_of(key).hash() : hash(key);
  const std::size_t slot = slot_of(key, h);
  return slot == SIZE_MAX ? nullptr : &entries_[slot].value;
}

Value* Dict::find(const Value& key) {
  return const_cast<Value*>(static_cast<const Dict&>(*this).find(key));
}

void Dict::set(const Value& key, Value value) {
  // An unhashable key raises here, before anything changes. For a str this hash has to equal
  // Str::hash(), which find() uses to look up the same entry.
  const std::size_t h = hash(key);
  if (const std::size_t slot = slot_of(key, h); slot != SIZE_MAX) {
    // The stored key and its place stay: setting True where 1 is a key leaves 1. The version stays
    // too, so replacing values does not disturb an iteration.
    entries_[slot].value = std::move(value);
    return;
  }
  if (entries_.size() == entries_.capacity())
    reserve_memory(entries_.capacity() + 1, sizeof(Entry) + sizeof(Value) + 4 * sizeof(void*));
  entries_.push_back(Entry{key, std::move(value), h, true});
  ++live_;
  if (index_) {
    // The ninth slot, erased ones included, brings in the index. build_index() already covers the
    // new entry, so only an existing index needs it added.
    index_->emplace(key, entries_.size() - 1);
  } else if (entries_.size() > SCANNED_SLOTS) {
    build_index();
  }
  ++version_;
  account();
}

void Dict::build_index() {
  auto index = std::make_unique<std::unordered_map<Value, std::size_t, KeyHash, KeyEqual>>();
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].live) index->emplace(entries_[i].key, i);
  index_ = std::move(index);
}

bool Dict::erase(const Value& key) {
  const std::size_t slot = slot_of(key, hash(key));
  if (slot == SIZE_MAX) return false;
  // This comes before the swap because `key` may refer to the key stored in this very slot, which
  // the swap empties.
  if (index_) index_->erase(key);
  // The old key and value live in `dead` until the return, so their destructors run once the dict
  // is consistent again.
  Entry dead;
  std::swap(dead, entries_[slot]);
  entries_[slot].live = false;
  --live_;
  ++version_;
  // With 17 slots the tenth erasure compacts, as 7 live is below 17 / 2 = 8. Slot numbers held
  // from before are then stale.
  if (entries_.size() > 16 && live_ < entries_.size() / 2) compact();
  return true;
}

std::optional<std::pair<Value, Value>> Dict::pop_last() {
  // With at least one live entry, the loop below stops before the vector runs empty.
  if (live_ == 0) return std::nullopt;
  // Erased slots at the end go for good here, so each is stepped over once.
  while (!entries_.back().live) entries_.pop_back();
  Entry last = std::move(entries_.back());
  entries_.pop_back();
  if (index_) index_->erase(last.key);
  --live_;
  ++version_;
  return std::pair{std::move(last.key), std::move(last.value)};
}

void Dict::compact() {
  std::vector<Entry, object_pool::Allocator<Entry>> kept;
  kept.reserve(live_);
  for (auto& e : entries_)
    if (e.live) kept.push_back(std::move(e));
  entries_.swap(kept);
  // Moving entries down changes their slot numbers, so the old index cannot be kept.
  index_.reset();
  if (entries_.size() > SCANNED_SLOTS) build_index();
}

void Dict::clear() {
  index_.reset();
  live_ = 0;
  std::vector<Entry, object_pool::Allocator<Entry>> old;
  old.swap(entries_);
  ++version_;
}

void Dict::clear_references() { clear(); }

std::vector<std::pair<Value, Value>> Dict::items() const {
  std::vector<std::pair<Value, Value>> out;
  out.reserve(live_);
  for (const auto& e : entries_)
    if (e.live) out.emplace_back(e.key, e.value);
  return out;
}

Range::Range(std::int64_t start, std::int64_t stop, std::int64_t step)
    : start_(start), stop_(stop), step_(step) {
  // Computed in unsigned arithmetic: stop - start may not fit in int64.
  std::uint64_t n = 0;
  // Subtracting 1 before dividing and adding 1 after rounds up: range(0, 10, 3) gives 9 / 3 + 1 =
  // 4 items. A negative step is negated in unsigned arithmetic, which also works for the smallest
  // int64.
  if (step > 0 && start < stop)
    n = (static_cast<std::uint64_t>(stop) - static_cast<std::uint64_t>(start) - 1) /
            static_cast<std::uint64_t>(step) +
        1;
  else if (step < 0 && start > stop)
    n = (static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(stop) - 1) /
            (0 - static_cast<std::uint64_t>(step)) +
        1;
  count_ = n;
  Heap::charge(*this, sizeof(Range));
}

std::int64_t Range::size() const {
  if (count_ > static_cast<std::uint64_t>(INT64_MAX))
    raise(ErrorKind::overflow_error, "Python int too large to convert to C ssize_t");
  return static_cast<std::int64_t>(count_);
}

DictView::DictView(Value dict, Part part) : dict_(std::move(dict)), part_(part) {
  Heap::charge(*this, sizeof(DictView), true);
}

std::string_view DictView::type_name() const noexcept {
  switch (part_) {
    case Part::keys:
      return "dict_keys";
    case Part::values:
      return "dict_values";
    default:
      return "dict_items";
  }
}

Value dict_view(const Value& dict, DictView::Part part) {
  return Value(Kind::view, Ref<Object>(make<DictView>(dict, part)));
}

Native::Native(std::string name, NativeFn fn) : name_(std::move(name)), fn_(std::move(fn)) {
  Heap::charge(*this, sizeof(Native));
}

Method::Method(Value self, std::string name, const MethodFn* fn)
    : self_(std::move(self)), name_(std::move(name)), fn_(fn) {
  Heap::charge(*this, sizeof(Method), true);
}

// A list that holds its own bound append is a cycle; dropping the object here breaks it.
void Method::clear_references() { self_ = Value(); }

Iterator::Iterator() { Heap::charge(*this, sizeof(Iterator), true); }

ExceptionObject::ExceptionObject(ErrorKind kind, std::string message)
    : kind_(kind), message_(std::move(message)) {
  // The size is read from message_, as the parameter has been moved from.
  Heap::charge(*this, sizeof(ExceptionObject) + message_.size());
}

}  // namespace spinwatch::lang
