#pragma once
// Running out of memory while the text is read or changed: whatever allocation failed, the
// caller sees EOutOfMemory.
#include <new>

#include "core/Errors.h"

namespace kv {

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception(QStringLiteral("Out of memory.")) {}
};

namespace text_detail {

// f(), a failed allocation in it thrown as EOutOfMemory.
template <class F>
auto Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace text_detail
}  // namespace kv
