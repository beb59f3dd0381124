/*
 * Renders values into text for two format languages that work alike: a reader splits the format
 * string into literals and conversions, each conversion fetches its value, and the resulting piece
 * is appended to the output. For str.format, format_with_fields starts render_fields, which calls
 * itself for fields inside a spec and finishes each one through format_value. For '%',
 * percent_format draws values from PercentArguments and renders them with percent_one. The error
 * helpers must leave by throwing, since the code after each check relies on it having passed.
 */
#include "lang/lib/value_format.h"

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/indexing.h"
#include "lang/lib/format_fields.h"
#include "lang/lib/format_spec.h"
#include "lang/lib/numbers.h"
#include "lang/lib/printf_format.h"
#include "lang/objects.h"
#include "lang/registry.h"
#include "lang/text_form.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// str.format expands fields inside a spec once ("{:{width}}"), no deeper.
constexpr int kFieldNesting = 2;

std::string convert(const Value& value, char32_t conversion) {
  switch (conversion) {
    case 'r':
      return repr(value);
    case 's':
      return str(value);
    case 'a':
      return ascii_text(value);
    default:
      break;
  }
  // Printable ASCII is shown as itself; everything else, the space included, is shown as a hex
  // code.
  if (conversion > 32 && conversion < 127)
    value_error(fmt::format("Unknown conversion specifier {}", static_cast<char>(conversion)));
  value_error(
      fmt::format("Unknown conversion specifier \\x{:x}", static_cast<std::uint32_t>(conversion)));
}

// One step of a field name: "[key]" or ".attribute". An attribute is what
// it is in an expression: a method of the value's kind, bound to the value.
Value access(const Value& object, const FieldAccessor& accessor) {
  if (accessor.attribute) {
    // A key with a leading underscore is never looked up and gets the same error as an unknown
    // name. Only registered methods are found, so there are no data attributes.
    const MethodFn* fn =
        accessor.key.starts_with('_') ? nullptr : registry().method(object.kind(), accessor.key);
    if (!fn)
      raise(ErrorKind::attribute_error,
            fmt::format("'{}' object has no attribute '{}'", type_name(object), accessor.key));
    return Value(Kind::method, Ref<Object>(make<Method>(object, accessor.key, fn)));
  }
  // "[1]" indexes a sequence and looks up the key 1 in a dict.
  if (accessor.index) return subscript(object, Value::integer(*accessor.index));
  return subscript(object, Value::str(accessor.key));
}

// Appends the rendered text to out. The nested call gets the same args and numbering, so automatic
// indexes run on through specs: in "{:{}}" with arguments 5 and 4, the value takes index 0, the
// width takes 1, and the result is "   5".
void render_fields(CallContext& ctx, std::string_view format_text, const Args& args, int nesting,
                   AutoNumbering& numbering, std::string& out) {
  // The top call has nesting 2 and a spec's fields have 1, so a field inside those arrives with 0
  // and is refused.
  if (nesting <= 0) value_error("Max string recursion exceeded");
  FieldReader reader(format_text);
  std::string literal;
  std::optional<RawField> field;
  while (reader.next(literal, field)) {
    out += literal;
    if (!field) continue;
    ctx.step();
    FieldName name = parse_field_name(field->name);
    Value object;
    // An empty name takes the next automatic index and a number picks its own position; any other
    // name is a keyword.
    if (name.first.empty() || name.index) {
      std::int64_t index = name.first.empty() ? numbering.automatic() : *name.index;
      if (!name.first.empty()) numbering.manual();
      if (index >= static_cast<std::int64_t>(args.positional.size()))
        raise(ErrorKind::index_error,
              fmt::format("Replacement index {} out of range for positional args tuple", index));
      object = args.positional[static_cast<std::size_t>(index)];
    } else {
      const Value* found = args.keyword(name.first);
      if (!found) raise(ErrorKind::key_error, str_repr(name.first));
      object = *found;
    }
    for (const auto& accessor : name.accessors) object = access(object, accessor);
    // Conversion comes after the accessors and before formatting, and leaves a str. The spec is
    // then read by the rules for str, even if the value was a number.
    if (field->conversion) object = Value::str(convert(object, field->conversion));
    std::string spec = field->spec;
    if (field->spec_has_fields) {
      // Needs a string of its own, because the nested call reads from spec while it writes.
      std::string expanded;
      render_fields(ctx, spec, args, nesting - 1, numbering, expanded);
      spec = std::move(expanded);
    }
    std::string piece = format_value(object, spec);
    // Gets the length that out is about to reach, so it has to run before the append.
    reserve_text(out.size() + piece.size());
    out += piece;
  }
}

// The arguments of '%': a tuple spreads, anything else is one argument; a
// mapping (not a tuple or str) serves %(key)s.
class PercentArguments {
 public:
  // Keeps a reference to args and a pointer to the tuple's items, so the value must outlive this
  // object.
  explicit PercentArguments(const Value& args) : args_(args) {
    if (args.is_tuple()) {
      items_ = &args.as_tuple().items();
    } else {
      single_ = true;
    }
    // CPython treats anything with item access as a mapping here: a
    // list right of '%' with no conversion consumes nothing and is fine.
    mapping_ = !args.is_tuple() && !args.is_str() &&
               (args.is_dict() || args.is_list() || args.is_bytes() || args.is_range());
  }

  // A tuple hands out its items in order. A single value is handed out once, and a second request
  // is an error.
  const Value& next() {
    if (single_) {
      if (used_single_) type_error("not enough arguments for format string");
      used_single_ = true;
      return args_;
    }
    if (index_ >= items_->size()) type_error("not enough arguments for format string");
    return (*items_)[index_++];
  }

  Value lookup(const std::string& key) {
    if (!mapping_) type_error("format requires a mapping");
    // After a keyed conversion, the mapping is no longer an argument.
    used_single_ = true;
    return subscript(args_, Value::str(key));
  }

  void check_all_used() const {
    // "abc" % 5 and "abc" % (1,) fail here, while "abc" % () has nothing left over and "abc" % {}
    // is excused as a mapping.
    bool unused = single_ ? !used_single_ : index_ < items_->size();
    if (unused && !mapping_) type_error("not all arguments converted during string formatting");
  }

 private:
  const Value& args_;
  const std::vector<Value>* items_ = nullptr;
  bool single_ = false;
  bool used_single_ = false;
  bool mapping_ = false;
  std::size_t index_ = 0;
};

std::string percent_one(const PrintfSpec& spec, const Value& v) {
  switch (spec.type) {
    case 's':
      return printf_text(str(v), spec);
    case 'r':
      return printf_text(repr(v), spec);
    case 'a':
      return printf_text(ascii_text(v), spec);
    case 'd':
    case 'i':
    case 'u':
      // A float is converted to an integer for these types only; the octal and hex ones below
      // refuse it.
      if (v.is_float()) return printf_int(float_to_int(v.as_float()), spec);
      if (!v.is_integral())
        type_error(fmt::format("%{} format: a real number is required, not {}",
                               static_cast<char>(spec.type), type_name(v)));
      return printf_int(v.as_int(), spec);
    case 'o':
    case 'x':
    case 'X':
      if (!v.is_integral())
        type_error(fmt::format("%{} format: an integer is required, not {}",
                               static_cast<char>(spec.type), type_name(v)));
      return printf_int(v.as_int(), spec);
    case 'c': {
      std::string ch;
      if (v.is_integral()) {
        ch = character_of(v.as_int());
      } else if (v.is_str() && text::code_point_count(v.as_str()) == 1) {
        ch = v.as_str();
      } else {
        type_error("%c requires int or char");
      }
      // Precision limits the length of text, so it is cleared in a copy of the spec; "%.0c" must
      // still give its character.
      PrintfSpec text_spec = spec;
      text_spec.precision = -1;
      return printf_text(ch, text_spec);
    }
    default:
      // Types not handled above must be float types; this check keeps unknown letters away from
      // printf_float.
      if (!is_float_type(spec.type)) unsupported_printf_type(spec);
      if (!v.is_number()) type_error(fmt::format("must be real number, not {}", type_name(v)));
      return printf_float(v.as_float(), spec);
  }
}

std::int64_t star_argument(PercentArguments& arguments) {
  const Value& v = arguments.next();
  if (!v.is_integral()) type_error("* wants int");
  return v.as_int();
}

}  // namespace

std::string format_value(const Value& value, std::string_view spec) {
  switch (value.kind()) {
    case Kind::str:
      return format_str(value.as_str(), spec);
    case Kind::integer:
      return format_int(value.as_int(), spec);
    case Kind::boolean:
      // Only the empty spec gives "True" or "False"; with any other spec the value is formatted as
      // the integer 1 or 0, so "d" gives "1".
      if (spec.empty()) return str(value);
      return format_int(value.as_int(), spec, "bool");
    case Kind::floating:
      return format_float(value.as_float(), spec);
    default:
      if (spec.empty()) return str(value);
      type_error(
          fmt::format("unsupported format string passed to {}.__format__", type_name(value)));
  }
}

std::string ascii_text(const Value& value) {
  std::string text = repr(value);
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = text::next_code_point(text, pos);
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0x100)
      out += fmt::format("\\x{:02x}", static_cast<std::uint32_t>(c));
    else if (c < 0x10000)
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
    else
      out += fmt::format("\\U{:08x}", static_cast<std::uint32_t>(c));
  }
  return out;
}

std::string format_with_fields(CallContext& ctx, std::string_view format_text, const Args& args) {
  // One counter serves the whole call, nested specs included, and starts afresh with the next
  // call.
  AutoNumbering numbering;
  std::string out;
  render_fields(ctx, format_text, args, kFieldNesting, numbering, out);
  return out;
}

std::string percent_format(std::string_view format_text, const Value& args) {
  PercentArguments arguments(args);
  PrintfReader reader(format_text);
  std::string literal, out;
  std::optional<PrintfSpec> spec;
  while (reader.next(literal, spec)) {
    out += literal;
    if (!spec) continue;
    std::optional<Value> keyed;
    // The order of fetching is fixed: key, width, precision, then value. "%*d" with (5, 42) takes
    // 5 as the width and 42 as the value. A keyed value is held here and takes no item from
    // next().
    if (spec->key) keyed = arguments.lookup(*spec->key);
    if (spec->width_from_argument) {
      spec->width = star_argument(arguments);
      // A negative width means left alignment: -5 sets left and becomes 5.
      if (spec->width < 0) {
        spec->left = true;
        spec->width = -spec->width;
      }
    }
    if (spec->precision_from_argument) {
      std::int64_t precision = star_argument(arguments);
      if (precision > INT32_MAX)  // CPython takes it as a C int
        raise(ErrorKind::overflow_error, "Python int too large to convert to C int");
      // A negative precision counts as 0, so it cannot be mistaken for the -1 that percent_one
      // uses for none.
      spec->precision = std::max<std::int64_t>(0, precision);
    }
    std::string piece = percent_one(*spec, keyed ? *keyed : arguments.next());
    reserve_text(out.size() + piece.size());
    out += piece;
  }
  // Can only run after the last conversion, when it is known which arguments were taken; "%s" %
  // (1, 2) fails here.
  arguments.check_all_used();
  return out;
}

}  // namespace spinwatch::lang::lib
