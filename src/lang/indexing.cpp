// Subscripts, slices, item assignment and deletion.

#include "lang/indexing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lang/arithmetic.h"
#include "lang/error.h"
#include "lang/heap.h"
#include "lang/iteration.h"
#include "lang/objects.h"
#include "lang/registry.h"
#include "lang/text_form.h"

namespace spinwatch::lang {

std::int64_t index_value(const Value& v, const std::string& what) {
  if (v.is_integral()) return v.as_int();
  type_error(what + " indices must be integers or slices, not " + type_name_string(v));
}

std::int64_t normalize_index(std::int64_t index, std::int64_t length, const char* what) {
  // The length is added once, so for length 3 the index -1 becomes 2 and -3 becomes 0, while -4
  // becomes -1 and raises. With length 0 every index raises.
  if (index < 0) index += length;
  if (index < 0 || index >= length)
    raise(ErrorKind::index_error,
          *what ? std::string(what) + " index out of range" : "index out of range");
  return index;
}

Value subscript(const Value& c, const Value& index) {
  switch (c.kind()) {
    case Kind::list:
    case Kind::tuple: {
      const auto& items = c.sequence_items();
      auto i =
          normalize_index(index_value(index, type_name_string(c)),
                          static_cast<std::int64_t>(items.size()), c.is_list() ? "list" : "tuple");
      return items[static_cast<std::size_t>(i)];
    }
    case Kind::str: {
      if (!index.is_integral())
        type_error("string indices must be integers, not '" + type_name_string(index) + "'");
      const Str& s = c.str_object();
      auto i = normalize_index(index.as_int(), static_cast<std::int64_t>(s.length()), "string");
      auto u = static_cast<std::size_t>(i);
      // Str::substr takes a begin and an end position, unlike std::string::substr, which takes a
      // count.
      return Value::str(std::string(s.substr(u, u + 1)));
    }
    case Kind::bytes: {
      const std::string& b = c.as_bytes();
      auto i = normalize_index(index_value(index, "byte"), static_cast<std::int64_t>(b.size()), "");
      // The cast keeps bytes from 0x80 up positive where char is signed: 0xFF reads as 255, not
      // -1.
      return Value::integer(static_cast<unsigned char>(b[static_cast<std::size_t>(i)]));
    }
    case Kind::range: {
      const Range& r = c.as_range();
      std::int64_t i = index_value(index, "range");
      // Counted without signs: a range may hold more items than an int counts.
      std::uint64_t n = r.count();
      // Negating after the conversion to unsigned gives the right magnitude even for the smallest
      // int64. With n = 5, -1 gives 4. For -6 the subtraction wraps, but the check below raises
      // before the result is used.
      std::uint64_t at =
          i < 0 ? n - (0 - static_cast<std::uint64_t>(i)) : static_cast<std::uint64_t>(i);
      if (i < 0 ? 0 - static_cast<std::uint64_t>(i) > n : at >= n)
        raise(ErrorKind::index_error, "range object index out of range");
      return Value::integer(r.at(at));
    }
    case Kind::dict: {
      const Value* v = c.as_dict().find(index);
      if (!v) raise(ErrorKind::key_error, repr(index));
      return *v;
    }
    default:
      type_error("'" + type_name_string(c) + "' object is not subscriptable");
  }
}

namespace {

// slice.indices(length) in full: the adjusted start, stop and step, and the
// element count.
std::int64_t slice_bounds(std::int64_t length, const Value& start_v, const Value& stop_v,
                          const Value& step_v, std::int64_t& first, std::int64_t& last,
                          std::int64_t& stride) {
  // Shared by the three parts of the slice. The step is checked first, then start, then stop,
  // which decides the error shown when several are wrong.
  auto bound = [](const Value& v) {
    if (!v.is_integral())
      type_error("slice indices must be integers or None or have an __index__ method");
    return v.as_int();
  };
  std::int64_t step = step_v.is_none() ? 1 : bound(step_v);
  if (step == 0) value_error("slice step cannot be zero");
  // The smallest int64 has no positive counterpart, and the count below needs -step.
  if (step < -INT64_MAX) step = -INT64_MAX;
  std::int64_t start, stop;
  if (start_v.is_none())
    start = step < 0 ? length - 1 : 0;
  else {
    start = bound(start_v);
    // Bounds outside the sequence are clamped, not refused, and the direction decides where to.
    // For length 5, -2 becomes 3; -9 becomes 0 going forward and -1 going backward; 9 becomes 5
    // going forward and 4 going backward.
    if (start < 0) {
      start = start < -length ? (step < 0 ? -1 : 0) : start + length;
    } else if (start >= length) {
      start = step < 0 ? length - 1 : length;
    }
  }
  // Going backward, an absent stop is the place before the first element. A caller cannot ask for
  // it by writing -1, which would resolve to length - 1.
  if (stop_v.is_none())
    stop = step < 0 ? -1 : length;
  else {
    stop = bound(stop_v);
    if (stop < 0) {
      stop = stop < -length ? (step < 0 ? -1 : 0) : stop + length;
    } else if (stop >= length) {
      stop = step < 0 ? length - 1 : length;
    }
  }
  first = start;
  last = stop;
  stride = step;
  // Both bounds now lie between -1 and length, so the differences cannot overflow. The division
  // rounds up: for length 5 and step -2, start 4 and stop -1 give (5 - 1) / 2 + 1 = 3 elements, at
  // 4, 2 and 0.
  if (step < 0) {
    if (stop < start)
      return static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(start - stop) - 1) / static_cast<std::uint64_t>(-step) + 1);
    return 0;
  }
  // Same rounding going forward: 1:4:2 gives (3 - 1) / 2 + 1 = 2 elements, at 1 and 3.
  if (start < stop)
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(stop - start) - 1) / static_cast<std::uint64_t>(step) + 1);
  return 0;
}

}  // namespace

std::int64_t slice_indices(std::int64_t length, const Value& start, const Value& stop,
                           const Value& step, std::int64_t& first, std::int64_t& stride) {
  // Dropped here because the element count already tells callers where to stop; slicing a range
  // needs it and calls slice_bounds itself.
  std::int64_t last;
  return slice_bounds(length, start, stop, step, first, last, stride);
}

Value slice(const Value& c, const Value& start, const Value& stop, const Value& step) {
  std::int64_t first, stride;
  switch (c.kind()) {
    case Kind::str: {
      const Str& s = c.str_object();
      auto n =
          slice_indices(static_cast<std::int64_t>(s.length()), start, stop, step, first, stride);
      // A step of 1 selects one contiguous piece, which is copied in one go. For an empty slice n
      // is 0 and first may equal the length.
      if (stride == 1) {
        auto b = static_cast<std::size_t>(first);
        return Value::str(std::string(s.substr(b, b + static_cast<std::size_t>(n))));
      }
      std::string out;
      // Looping over the count, not comparing positions, serves both directions and keeps every
      // position inside the text: "abcde"[::-2] visits 4, 2, 0 and gives "eca".
      for (std::int64_t i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(first + i * stride);
        out += s.substr(k, k + 1);
      }
      return Value::str(std::move(out));
    }
    case Kind::bytes: {
      const std::string& b = c.as_bytes();
      auto n = slice_indices(static_cast<std::int64_t>(b.size()), start, stop, step, first, stride);
      std::string out;
      out.reserve(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) out += b[static_cast<std::size_t>(first + i * stride)];
      return Value::bytes(std::move(out));
    }
    case Kind::list:
    case Kind::tuple: {
      const auto& items = c.sequence_items();
      auto n =
          slice_indices(static_cast<std::int64_t>(items.size()), start, stop, step, first, stride);
      // Asks the budget before the vector allocates, so that too large a slice raises MemoryError
      // first.
      reserve_memory(static_cast<std::size_t>(n), sizeof(Value));
      std::vector<Value> out;
      out.reserve(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i)
        out.push_back(items[static_cast<std::size_t>(first + i * stride)]);
      return c.is_list() ? Value::list(std::move(out)) : Value::tuple(std::move(out));
    }
    case Kind::range: {
      // As CPython: range(start + i * step, start + j * step, step * k) for
      // the slice's adjusted indices i:j:k, so range(5)[1:4:2] is range(1, 4, 2).
      const Range& r = c.as_range();
      std::int64_t last;
      // The result is computed from the bounds without visiting any item. range(10, 20, 3)[::-1]
      // has 4 items, so the bounds are 3, -1 and -1, giving range(19, 7, -3): 19, 16, 13, 10.
      slice_bounds(r.size(), start, stop, step, first, last, stride);
      return Value::range(checked_add(r.start(), checked_mul(first, r.step())),
                          checked_add(r.start(), checked_mul(last, r.step())),
                          checked_mul(r.step(), stride));
    }
    case Kind::dict:
      type_error("unhashable type: 'slice'");
    default:
      type_error("'" + type_name_string(c) + "' object is not subscriptable");
  }
}

void store_item(const Value& c, const Value& index, Value value) {
  switch (c.kind()) {
    case Kind::list: {
      auto& items = c.as_list().items();
      // An index equal to the size raises too, so assignment replaces an element but cannot append
      // one.
      auto i = normalize_index(index_value(index, "list"), static_cast<std::int64_t>(items.size()),
                               "list assignment");
      items[static_cast<std::size_t>(i)] = std::move(value);
      return;
    }
    case Kind::dict:
      c.as_dict().set(index, std::move(value));
      return;
    default:
      type_error("'" + type_name_string(c) + "' object does not support item assignment");
  }
}

void delete_item(const Value& c, const Value& index) {
  switch (c.kind()) {
    case Kind::list: {
      auto& items = c.as_list().items();
      auto i = normalize_index(index_value(index, "list"), static_cast<std::int64_t>(items.size()),
                               "list assignment");
      // The elements after it move down by one, so the cost grows with their number and their
      // indices change.
      items.erase(items.begin() + i);
      return;
    }
    case Kind::dict:
      // A missing key is reported by what erase returns, with no separate lookup before it.
      if (!c.as_dict().erase(index)) raise(ErrorKind::key_error, repr(index));
      return;
    default:
      // CPython's wording depends on whether the kind is a sequence.
      bool sequence = c.is_str() || c.is_bytes() || c.is_tuple() || c.is_range();
      type_error("'" + type_name_string(c) + "' object " + (sequence ? "doesn't" : "does not") +
                 " support item deletion");
  }
}

}  // namespace spinwatch::lang
