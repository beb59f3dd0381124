#include "lang/lib/failure.h"

#include "lang/heap.h"

namespace spinwatch::lang::lib {

void fail(std::string kind, std::string message) { raise(std::move(kind), std::move(message)); }

void reserve_text(std::size_t bytes) {
  // Outside a render nothing counts memory; still refuse what no template
  // output could sensibly need.
  if (bytes > (std::size_t{1} << 30)) fail("MemoryError", "text too large");
  reserve_memory(bytes);
}

}  // namespace spinwatch::lang::lib
