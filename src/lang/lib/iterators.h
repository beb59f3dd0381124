#pragma once
// The lazy iterators that enumerate(), filter(), map(), zip() and
// reversed() return.
#include <cstdint>
#include <vector>

#include "lang/objects.h"

namespace spinwatch::lang::lib {

Value enumerate_iterator(Ref<Iterator> source, std::int64_t start);
Value filter_iterator(Value function, Ref<Iterator> source);  // function None: truth
Value map_iterator(Value function, std::vector<Ref<Iterator>> sources);
Value zip_iterator(std::vector<Ref<Iterator>> sources, bool strict);
// An iterator over values already gathered (reversed()).
Value values_iterator(std::vector<Value> values, std::string_view type_name);

}  // namespace spinwatch::lang::lib
