#pragma once

// Where the language's heap objects live.
//
// A render walks its values again and again: a history of records is a list
// of dicts, each with a few texts. Taken from the general heap, these objects
// land wherever that heap has holes, which after a while of running means a
// page or more apart, and a render over ten thousand records then touches
// tens of megabytes where its values take a few. The pool keeps small objects
// together instead: slots of a few sizes cut in order from large chunks, so
// that what is made together (a record and its texts) lies together, and a
// slot freed goes back to the slots of its size, to be taken first by the
// next object of that size (the values of the next render land where those of
// the last one were).
//
// Chunks are kept for the life of the process, never returned: a slot may be
// freed on any thread, into that thread's pool, and stays valid memory. Each
// thread takes from its own pool without locks. (So a steady flow of objects
// made on one thread and dropped on another would keep the first one taking
// new chunks; the program's values never leave the thread that made them.)
// Memory freed stays with the pool for objects of its size, as it stays with
// the general heap's free lists. Larger objects come from the general heap.
// Under AddressSanitizer every object does, so that a use after free is still
// caught.

#include <cstddef>

namespace spinwatch::lang::object_pool {

// False under AddressSanitizer, where everything comes from the general heap.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool POOLED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool POOLED = false;
#else
inline constexpr bool POOLED = true;
#endif
#else
inline constexpr bool POOLED = true;
#endif

// Objects up to this size are pooled.
inline constexpr std::size_t MAX_POOLED = 512;
// Slot sizes are multiples of this (and slots are aligned to it).
inline constexpr std::size_t GRANULE = 16;

// Memory for an object of `size` bytes (throws std::bad_alloc).
void* allocate(std::size_t size);
// Gives back what allocate(size) returned, with the same size.
void deallocate(void* p, std::size_t size) noexcept;

// An allocator for the small arrays that objects hold (a dict's slots), which
// then lie with the objects themselves.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > MAX_POOLED / sizeof(T)) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(object_pool::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n > MAX_POOLED / sizeof(T)) {
      ::operator delete(p);
    } else {
      object_pool::deallocate(p, n * sizeof(T));
    }
  }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

// The chunk memory this thread's pool has taken from the general heap, in
// bytes (for tests).
std::size_t reserved_bytes() noexcept;

}  // namespace spinwatch::lang::object_pool
