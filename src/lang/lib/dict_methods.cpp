// The methods of dict.
#include "lang/lib/dict_methods.h"

#include <fmt/format.h>

#include "lang/comparison.h"
#include "lang/error.h"
#include "lang/iteration.h"
#include "lang/lib/arguments.h"
#include "lang/objects.h"
#include "lang/text_form.h"

namespace spinwatch::lang::lib {
namespace {

Value dict_clear(CallContext&, const Value& self, Args& args) {
  expect_no_arguments(args, "dict.clear");
  self.as_dict().clear();
  return Value::none();
}

Value dict_copy(CallContext& ctx, const Value& self, Args& args) {
  expect_no_arguments(args, "dict.copy");
  // Passes the entry count to ctx.step before copying, so the cost reported grows with the dict.
  ctx.step(static_cast<std::int64_t>(self.as_dict().size()));
  return Value::dict(self.as_dict().items());
}

Value dict_get(CallContext&, const Value& self, Args& args) {
  auto a = positional_arguments(args, "get", 1, 2);
  hash(*a[0]);  // an unhashable key fails even when the dict is empty
  const Value* found = self.as_dict().find(*a[0]);
  if (found) return *found;
  // The test above is on the pointer, so a key stored with None has already returned that None;
  // the default applies only to an absent key.
  return a[1] ? *a[1] : Value::none();
}

Value dict_items(CallContext&, const Value& self, Args& args) {
  expect_no_arguments(args, "dict.items");
  return dict_view(self, DictView::Part::items);
}

Value dict_keys(CallContext&, const Value& self, Args& args) {
  expect_no_arguments(args, "dict.keys");
  return dict_view(self, DictView::Part::keys);
}

Value dict_values(CallContext&, const Value& self, Args& args) {
  expect_no_arguments(args, "dict.values");
  return dict_view(self, DictView::Part::values);
}

Value dict_pop(CallContext&, const Value& self, Args& args) {
  auto a = positional_arguments(args, "pop", 1, 2);
  Dict& d = self.as_dict();
  // As CPython: an empty dict answers without hashing the key.
  const Value* found = d.size() == 0 ? nullptr : d.find(*a[0]);
  // A default passed by the caller, even None, takes the place of the KeyError; without one, the
  // message is the repr of the missing key.
  if (!found) {
    if (a[1]) return *a[1];
    raise(ErrorKind::key_error, repr(*a[0]));
  }
  // `found` refers to the entry inside the dict, so the value has to be taken out before erase
  // removes that entry.
  Value out = *found;
  d.erase(*a[0]);
  return out;
}

Value dict_popitem(CallContext&, const Value& self, Args& args) {
  expect_no_arguments(args, "dict.popitem");
  auto last = self.as_dict().pop_last();
  // The message is put in repr form, matching the KeyError that dict_pop raises with the repr of
  // its key.
  if (!last) raise(ErrorKind::key_error, str_repr("popitem(): dictionary is empty"));
  return Value::tuple({std::move(last->first), std::move(last->second)});
}

Value dict_setdefault(CallContext&, const Value& self, Args& args) {
  auto a = positional_arguments(args, "setdefault", 1, 2);
  hash(*a[0]);
  Dict& d = self.as_dict();
  // An existing key wins even when its value is None, and the dict is then left unchanged.
  if (const Value* found = d.find(*a[0])) return *found;
  Value v = a[1] ? *a[1] : Value::none();
  d.set(*a[0], v);
  return v;
}

Value dict_update(CallContext& ctx, const Value& self, Args& args) {
  update_dict(ctx, self, args);
  return Value::none();
}

}  // namespace

// Applies the positional argument first and the keywords last, so update({"a": 1}, a=2) leaves "a"
// at 2. Nothing is rolled back on failure: pairs set before a bad element stay in the target.
void update_dict(CallContext& ctx, const Value& target, const Args& args) {
  if (args.positional.size() > 1)
    type_error(fmt::format("update expected at most 1 argument, got {}", args.positional.size()));
  Dict& d = target.as_dict();
  if (!args.positional.empty()) {
    const Value& other = args.positional[0];
    if (other.is_dict()) {
      for (auto& [k, v] : other.as_dict().items()) {
        ctx.step();
        d.set(k, v);
      }
    } else {
      Ref<Iterator> it = iterate(other);
      Value element;
      for (std::size_t index = 0; it->next(ctx, element); ++index) {
        ctx.step();
        // Checks the kind before to_vector so that the message can give the element's zero-based
        // position. A string passes here and is then judged by its length alone, as a list or
        // tuple is.
        if (!element.is_list() && !element.is_tuple() && !element.is_str() && !element.is_bytes() &&
            !element.is_dict() && !element.is_range() && !element.is_view() &&
            element.kind() != Kind::iterator)
          type_error(fmt::format(
              "cannot convert dictionary update sequence element #{} to a sequence", index));
        std::vector<Value> pair = to_vector(ctx, element);
        if (pair.size() != 2)
          value_error(
              fmt::format("dictionary update sequence element #{} has length {}; 2 is required",
                          index, pair.size()));
        d.set(pair[0], pair[1]);
      }
    }
  }
  for (const auto& [k, v] : args.keywords) d.set(Value::str(k), v);
}

std::span<const MethodEntry> dict_methods() {
  // Static storage keeps the returned span valid after the call. A new entry has to keep the names
  // sorted, as the header promises.
  static constexpr MethodEntry kTable[] = {
      {"clear", dict_clear},     {"copy", dict_copy},
      {"get", dict_get},         {"items", dict_items},
      {"keys", dict_keys},       {"pop", dict_pop},
      {"popitem", dict_popitem}, {"setdefault", dict_setdefault},
      {"update", dict_update},   {"values", dict_values},
  };
  return kTable;
}

}  // namespace spinwatch::lang::lib
