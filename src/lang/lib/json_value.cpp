// Writing a value as JSON text.
#include "lang/lib/json_value.h"

#include <algorithm>

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/lib/json_text.h"
#include "lang/objects.h"
#include "text/json_string.h"

namespace spinwatch::lang::lib {
namespace {

// As deep as repr() goes.
constexpr int kMaxDepth = 1000;

// Builds the JSON text of one value by a depth-first walk, appending to a single string. write()
// calls itself for list and tuple items and for dict values, while keys go through write_key().
// Non-empty containers are bracketed by enter() and leave(), so open_ holds just the path from the
// root to the current container. A writer serves one value: after an error open_ and out_ stay
// half-way, and take() empties the text.
class JsonWriter {
 public:
  explicit JsonWriter(CallContext& ctx) : ctx_(ctx) {}

  void write(const Value& v, int depth) {
    ctx_.step();
    switch (v.kind()) {
      case Kind::none:
        out_ += "null";
        return;
      case Kind::boolean:
        out_ += v.as_bool() ? "true" : "false";
        return;
      case Kind::integer:
        out_ += std::to_string(v.as_int());
        return;
      case Kind::floating:
        out_ += json_float(v.as_float());
        return;
      case Kind::str:
        grow(text::json_string_size(v.as_str()));
        text::append_json_string(out_, v.as_str());
        return;
      case Kind::list:
      case Kind::tuple: {
        const auto& items = v.sequence_items();
        // Returns before enter(), so an empty container passes even at depth 1000, where a
        // non-empty one raises.
        if (items.empty()) {
          out_ += "[]";
          return;
        }
        enter(v, depth);
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i) out_ += ", ";
          write(items[i], depth + 1);
        }
        out_ += ']';
        leave();
        return;
      }
      case Kind::dict: {
        const Dict& d = v.as_dict();
        if (d.size() == 0) {
          out_ += "{}";
          return;
        }
        enter(v, depth);
        out_ += '{';
        // The slot number can't decide the comma: if slot 0 is not live, the first entry written
        // comes from a later slot.
        bool first = true;
        for (std::size_t slot = 0; slot < d.slots(); ++slot) {
          if (!d.live(slot)) continue;
          if (!first) out_ += ", ";
          first = false;
          write_key(d.key(slot));
          out_ += ": ";
          write(d.value(slot), depth + 1);
        }
        out_ += '}';
        leave();
        return;
      }
      default:
        type_error(fmt::format("Object of type {} is not JSON serializable", type_name(v)));
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void write_key(const Value& key) {
    std::string text;
    switch (key.kind()) {
      case Kind::str:
        grow(text::json_string_size(key.as_str()));
        text::append_json_string(out_, key.as_str());
        return;
      case Kind::floating:
        text = json_float(key.as_float());
        break;
      case Kind::boolean:
        text = key.as_bool() ? "true" : "false";
        break;
      case Kind::none:
        text = "null";
        break;
      case Kind::integer:
        text = std::to_string(key.as_int());
        break;
      default:
        type_error(
            fmt::format("keys must be str, int, float, bool or None, not {}", type_name(key)));
    }
    // Keys that aren't strings are quoted here, so 1 becomes "1" and None becomes "null". A dict
    // holding both 1 and "1" yields that key twice.
    text::append_json_string(out_, text);
  }

  void enter(const Value& container, int depth) {
    if (depth >= kMaxDepth)
      raise(ErrorKind::recursion_error,
            "maximum recursion depth exceeded while encoding a JSON object");
    // Compares object identity along the open path only: a list that contains itself raises, while
    // [a, a] writes a twice, since leave() removed it in between.
    if (std::find(open_.begin(), open_.end(), container.object()) != open_.end())
      value_error("Circular reference detected");
    open_.push_back(container.object());
  }
  void leave() { open_.pop_back(); }

  // The text is not charged to the render until it is a value: check that
  // it would fit before it grows much.
  void grow(std::size_t more) {
    if (out_.size() + more > checked_) {
      reserve_text(out_.size() + more);
      // Leaves 65536 bytes of slack so that short strings rarely ask again: a first string of 10
      // bytes sets this to 65546, and the next request comes when a string would pass that.
      checked_ = out_.size() + more + (1 << 16);
    }
  }

  CallContext& ctx_;
  std::string out_;
  std::size_t checked_ = 0;
  std::vector<const Object*> open_;
};

}  // namespace

std::string json_text(CallContext& ctx, const Value& value) {
  JsonWriter writer(ctx);
  writer.write(value, 0);
  return writer.take();
}

}  // namespace spinwatch::lang::lib
