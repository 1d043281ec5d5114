#pragma once
// Makes one chosen allocation of the current thread fail, through malloc itself, which both
// operator new and Qt's containers use. Include in one source file of a test program only: it
// replaces malloc and realloc for the whole program. Not with AddressSanitizer or ThreadSanitizer,
// which have their own.
#include <cstddef>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KV_FAILING_ALLOC 1

namespace kvtest {
inline thread_local long t_failCountdown = 0;
inline thread_local size_t t_failAbove = 0;
// The nth allocation on this thread from now fails (0: none). The toolkit's own code does not
// survive that everywhere; the store does.
inline void FailAllocationAfter(long n) { t_failCountdown = n; }
// Every allocation of more than this many bytes on this thread fails (0: none), as when memory
// runs out for a large text while small allocations still succeed.
inline void FailAllocationsAbove(size_t bytes) { t_failAbove = bytes; }
inline bool Fails(size_t size) {
  if (t_failAbove > 0 && size > t_failAbove) return true;
  return t_failCountdown > 0 && --t_failCountdown == 0;
}
}  // namespace kvtest

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t size) { return kvtest::Fails(size) ? nullptr : __libc_malloc(size); }
extern "C" void* realloc(void* pointer, size_t size) {
  return kvtest::Fails(size) ? nullptr : __libc_realloc(pointer, size);
}
#endif
