#pragma once
// The parts of the library, each registering its builtins or methods.
#include <vector>

#include "lang/native.h"
#include "lang/registry.h"
#include "lang/value.h"

namespace spinwatch::lang::lib {

void install_builtins(Registry& registry);
void install_str_methods(Registry& registry);
void install_list_methods(Registry& registry);
void install_dict_methods(Registry& registry);
void install_bytes_methods(Registry& registry);

// Sorts in place as list.sort() and sorted() do: stable, by key() results
// when a key is given, only '<' comparisons, reverse keeping equal items in
// their order. `items` is unchanged when a comparison or the key fails.
void sort_values(CallContext& ctx, std::vector<Value>& items, const Value* key, bool reverse);

// dict.update(other, **keywords), also behind dict(...): other is a dict or
// an iterable of pairs.
void update_dict(CallContext& ctx, const Value& target, const Args& args);

// json(value): the text of json.dumps(value, ensure_ascii=False).
std::string json_text(CallContext& ctx, const Value& value);

// bytes.decode(): UTF-8 (or ASCII, Latin-1) with strict, ignore or replace.
std::string decode_bytes(std::string_view data, std::string_view encoding, std::string_view errors);

}  // namespace spinwatch::lang::lib
