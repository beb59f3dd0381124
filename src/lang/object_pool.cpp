#include "lang/object_pool.h"

#include <atomic>
#include <new>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_NOACCESS(p, n) ((void)(p), (void)(n))
#define VALGRIND_MAKE_MEM_UNDEFINED(p, n) ((void)(p), (void)(n))
#define VALGRIND_MAKE_MEM_DEFINED(p, n) ((void)(p), (void)(n))
#endif

namespace spinwatch::lang::object_pool {
namespace {

constexpr std::size_t CLASSES = MAX_POOLED / GRANULE;
// Large enough that carving is rare, small enough that a render of a few
// values does not reserve much.
constexpr std::size_t CHUNK = 64 * 1024;

struct FreeSlot {
  FreeSlot* next;
};

struct SizeClass {
  FreeSlot* free = nullptr;  // slots given back, the last one first
  char* next = nullptr;      // the rest of the chunk being cut
  char* end = nullptr;
};

// Plain pointers only: nothing to destroy when a thread ends, since its
// slots may still be in use.
struct Pool {
  SizeClass classes[CLASSES];
  std::size_t reserved = 0;
};

thread_local Pool pool;

// Every chunk ever taken, linked through its first slot: they stay reachable
// (a leak checker sees memory kept, not lost) whichever thread took them.
struct ChunkHead {
  ChunkHead* previous;
};
std::atomic<ChunkHead*> chunks{nullptr};

char* new_chunk() {
  auto* head = static_cast<ChunkHead*>(::operator new(CHUNK));
  head->previous = chunks.load(std::memory_order_relaxed);
  while (!chunks.compare_exchange_weak(head->previous, head, std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
  pool.reserved += CHUNK;
  return reinterpret_cast<char*>(head) + GRANULE;
}

std::size_t class_of(std::size_t size) noexcept { return (size + GRANULE - 1) / GRANULE - 1; }

}  // namespace

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  if (!POOLED || size > MAX_POOLED) return ::operator new(size);
  const std::size_t index = class_of(size);
  SizeClass& c = pool.classes[index];
  const std::size_t slot_size = (index + 1) * GRANULE;
  if (FreeSlot* slot = c.free) {
    // A freed slot is out of bounds for memcheck (a use after free is an
    // error) but for the link, read here.
    VALGRIND_MAKE_MEM_DEFINED(slot, sizeof(FreeSlot));
    c.free = slot->next;
    VALGRIND_MAKE_MEM_UNDEFINED(slot, slot_size);
    return slot;
  }
  if (static_cast<std::size_t>(c.end - c.next) < slot_size) {
    // What is left of the old chunk (less than one slot) is given up.
    c.next = new_chunk();
    c.end = c.next + (CHUNK - GRANULE);
  }
  void* slot = c.next;
  c.next += slot_size;
  return slot;
}

void deallocate(void* p, std::size_t size) noexcept {
  if (p == nullptr) return;
  if (size == 0) size = 1;
  if (!POOLED || size > MAX_POOLED) {
    ::operator delete(p);
    return;
  }
  const std::size_t index = class_of(size);
  SizeClass& c = pool.classes[index];
  auto* slot = static_cast<FreeSlot*>(p);
  slot->next = c.free;
  c.free = slot;
  VALGRIND_MAKE_MEM_NOACCESS(slot, (index + 1) * GRANULE);
}

std::size_t reserved_bytes() noexcept { return pool.reserved; }

}  // namespace spinwatch::lang::object_pool
