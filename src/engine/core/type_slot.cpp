// The counter behind type_slot<T>(); atomic, as services may be looked up off the main thread.
#include "engine/core/type_slot.h"

#include <atomic>

namespace engine {

size_t next_type_slot() {
  static std::atomic<size_t> count{0};
  return count++;
}

}  // namespace engine
