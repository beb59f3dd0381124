#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spinwatch/metadata.h"

namespace spinwatch::intake {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The NAME=VALUE pairs of a query string or a form body, "&"-separated, with
// "+" as a blank and %XX escapes decoded (a "%" without two hex digits stays
// as it is). The bytes come out raw: they are text only after to_utf8().
FormFields parse_form(std::string_view text);

// The value of the first field called `name`, if any.
std::optional<std::string_view> form_field(const FormFields& fields, std::string_view name);

// Text of a title request as UTF-8: kept when it is valid UTF-8; with
// `says_utf8` (charset=UTF-8) its ill-formed bytes become U+FFFD; otherwise
// each byte is a Latin-1 character, as streaming servers read titles sent
// without a charset.
std::string to_utf8(std::string_view bytes, bool says_utf8);

// The track of a title request's fields: `song` split at the first " - " into
// artist and title (the whole of it as the title when there is none), or
// `artist` and `title` as given. Nothing when it names neither.
std::optional<MetadataList> title_from_form(const FormFields& fields);

}  // namespace spinwatch::intake
