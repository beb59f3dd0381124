#pragma once
// The replacement fields of str.format: "{name[key].attr!r:spec}" with "{{"
// and "}}" as literal braces. The reader walks a format one field at a time;
// looking the fields up is the caller's (it holds the arguments).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spinwatch::lang::lib {

struct RawField {
  std::string name;         // "0", "", "title", "0[1]"
  char32_t conversion = 0;  // 'r' 's' 'a', or 0
  std::string spec;         // may hold nested fields
  bool spec_has_fields = false;
};

class FieldReader {
 public:
  explicit FieldReader(std::string_view format) : format_(format) {}

  // Literal text up to the next field; false at the end of the format.
  bool next(std::string& literal, std::optional<RawField>& field);

 private:
  RawField read_field();
  std::string_view format_;
  std::size_t pos_ = 0;
};

struct FieldAccessor {
  bool attribute = false;  // ".name"; otherwise "[key]"
  std::string key;
  std::optional<std::int64_t> index;  // "[3]": digits only
};

struct FieldName {
  std::string first;                  // empty: the next automatic number
  std::optional<std::int64_t> index;  // first is all digits
  std::vector<FieldAccessor> accessors;
};

FieldName parse_field_name(std::string_view name);

// Automatic ("{}") and manual ("{0}") numbering cannot mix in one format.
class AutoNumbering {
 public:
  // The argument index for a field with no name, or checks that manual
  // numbering is still allowed.
  std::int64_t automatic();
  void manual();

 private:
  enum class State { unset, automatic, manual } state_ = State::unset;
  std::int64_t next_ = 0;
};

}  // namespace spinwatch::lang::lib
