/*
 * Wraps existing iterators in new ones that do their work one next() call at a time: numbering,
 * filtering, mapping or zipping what the sources yield, or handing out values gathered beforehand.
 * The factory functions at the end build one of the private classes on the heap and return it as a
 * language value. A next() either fills `out` and returns true, or returns false at the end. The
 * classes that pull from other iterators call guard_stack() before doing so, because wrappers can
 * be nested and each level recurses into the one below. clear_references() drops what an iterator
 * holds, and next() treats that emptied state as the end.
 */
#include "lang/lib/iterators.h"

#include <fmt/format.h>

#include "lang/arithmetic.h"
#include "lang/comparison.h"
#include "lang/error.h"
#include "lang/heap.h"
#include "lang/stack_guard.h"

namespace spinwatch::lang::lib {
namespace {

class EnumerateIterator : public Iterator {
 public:
  EnumerateIterator(Ref<Iterator> source, std::int64_t start)
      : source_(std::move(source)), count_(start) {}
  bool next(CallContext& ctx, Value& out) override {
    guard_stack();
    Value item;
    if (!source_ || !source_->next(ctx, item)) return false;
    // The item is already in hand before `out` is touched, so a source that fails or ends leaves
    // `out` alone. When reusable_pair() offers the storage of the pair in `out`, it is overwritten
    // in place, which saves building a tuple per item.
    if (std::vector<Value>* pair = Tuple::reusable_pair(out)) {
      (*pair)[0] = Value::integer(count_);
      (*pair)[1] = std::move(item);
    } else {
      out = Value::tuple({Value::integer(count_), std::move(item)});
    }
    count_ = checked_add(count_, 1);
    return true;
  }
  std::string_view type_name() const override { return "enumerate"; }
  void clear_references() override { source_ = Ref<Iterator>(); }

 private:
  Ref<Iterator> source_;
  std::int64_t count_;
};

class FilterIterator : public Iterator {
 public:
  FilterIterator(Value function, Ref<Iterator> source)
      : function_(std::move(function)), source_(std::move(source)) {}
  bool next(CallContext& ctx, Value& out) override {
    guard_stack();
    Value item;
    // One next() may pull many items, since it runs until one passes the test or the source ends.
    while (source_ && source_->next(ctx, item)) {
      bool keep;
      if (function_.is_none()) {
        keep = truthy(item);
      } else {
        Args args;
        // The call gets a copy, because the item itself is still needed as the result if the
        // function accepts it.
        args.positional.push_back(item);
        keep = truthy(ctx.call(function_, std::move(args)));
      }
      if (keep) {
        out = std::move(item);
        return true;
      }
      // Rejected items are counted here because the loop does not return for them; without this a
      // long run of rejections would pass uncounted inside a single next().
      ctx.step();
    }
    return false;
  }
  std::string_view type_name() const override { return "filter"; }
  void clear_references() override {
    function_ = Value();
    source_ = Ref<Iterator>();
  }

 private:
  Value function_;
  Ref<Iterator> source_;
};

class MapIterator : public Iterator {
 public:
  MapIterator(Value function, std::vector<Ref<Iterator>> sources)
      : function_(std::move(function)), sources_(std::move(sources)) {}
  bool next(CallContext& ctx, Value& out) override {
    // Covers a map that has already ended too, as ending clears the sources. Without it the loop
    // below would gather nothing and the function would be called with no arguments forever.
    if (sources_.empty()) return false;
    guard_stack();
    Args args;
    for (auto& source : sources_) {
      Value item;
      // The shortest source ends the map. With sources of 3 and 2 items, the third call takes an
      // item from the first source, finds the second at its end and drops the item taken. Clearing
      // makes the end permanent and releases the function and sources early.
      if (!source->next(ctx, item)) {
        clear_references();
        return false;
      }
      args.positional.push_back(std::move(item));
    }
    out = ctx.call(function_, std::move(args));
    return true;
  }
  std::string_view type_name() const override { return "map"; }
  void clear_references() override {
    function_ = Value();
    sources_.clear();
  }

 private:
  Value function_;
  std::vector<Ref<Iterator>> sources_;
};

class ZipIterator : public Iterator {
 public:
  ZipIterator(std::vector<Ref<Iterator>> sources, bool strict)
      : sources_(std::move(sources)), strict_(strict) {}
  bool next(CallContext& ctx, Value& out) override {
    // No sources means the end, not an endless supply of empty tuples; a zip that has ended is in
    // the same state.
    if (sources_.empty()) return false;
    guard_stack();
    std::vector<Value> items;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      Value item;
      if (sources_[i]->next(ctx, item)) {
        items.push_back(std::move(item));
        continue;
      }
      // Runs before the sources are cleared, since it still has to pull from those after position
      // `i`. It returns normally only if they end together.
      if (strict_) check_all_ended(ctx, i);
      clear_references();
      return false;
    }
    out = Value::tuple(std::move(items));
    return true;
  }
  std::string_view type_name() const override { return "zip"; }
  void clear_references() override { sources_.clear(); }

 private:
  // zip(strict=True): every iterable must end at the same time.
  void check_all_ended(CallContext& ctx, std::size_t ended) {
    // Taking the sources out of the member first leaves the zip exhausted even when an error is
    // raised below.
    auto sources = std::move(sources_);
    // The sources before `ended` did yield an item this round, so this one is shorter. Positions
    // count from 1 in the message: `ended` 1 gives "argument 2 is shorter than argument 1",
    // `ended` 2 gives "argument 3 is shorter than arguments 1-2".
    if (ended > 0) {
      std::string plural = ended == 1 ? " " : "s 1-";
      value_error(
          fmt::format("zip() argument {} is shorter than argument{}{}", ended + 1, plural, ended));
    }
    // Here source 0 was the one that ended, so the others are asked for one more item; the first
    // that still has one is reported as longer.
    for (std::size_t i = 1; i < sources.size(); ++i) {
      Value item;
      if (sources[i]->next(ctx, item)) {
        std::string plural = i == 1 ? " " : "s 1-";
        value_error(fmt::format("zip() argument {} is longer than argument{}{}", i + 1, plural, i));
      }
    }
  }
  std::vector<Ref<Iterator>> sources_;
  bool strict_;
};

// Each value is moved out as it is handed over, so the sequence can be walked once only. The name
// is a view, not a copy: its text must outlive the iterator.
class ValuesIterator : public Iterator {
 public:
  ValuesIterator(std::vector<Value> values, std::string_view name)
      : values_(std::move(values)), name_(name) {}
  bool next(CallContext&, Value& out) override {
    if (pos_ >= values_.size()) return false;
    out = std::move(values_[pos_++]);
    return true;
  }
  std::string_view type_name() const override { return name_; }
  void clear_references() override { values_.clear(); }

 private:
  std::vector<Value> values_;
  std::size_t pos_ = 0;
  std::string_view name_;
};

}  // namespace

Value enumerate_iterator(Ref<Iterator> source, std::int64_t start) {
  return iterator_value(make<EnumerateIterator>(std::move(source), start));
}
Value filter_iterator(Value function, Ref<Iterator> source) {
  return iterator_value(make<FilterIterator>(std::move(function), std::move(source)));
}
Value map_iterator(Value function, std::vector<Ref<Iterator>> sources) {
  return iterator_value(make<MapIterator>(std::move(function), std::move(sources)));
}
Value zip_iterator(std::vector<Ref<Iterator>> sources, bool strict) {
  return iterator_value(make<ZipIterator>(std::move(sources), strict));
}
Value values_iterator(std::vector<Value> values, std::string_view type_name) {
  return iterator_value(make<ValuesIterator>(std::move(values), type_name));
}

}  // namespace spinwatch::lang::lib
