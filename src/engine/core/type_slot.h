// A small dense number per C++ type, handed out on first use: tables keyed by type (services,
// scene extensions) index a vector with it instead of searching a map of type_index, whose
// comparisons compare type names character by character.
#pragma once

#include <cstddef>

namespace engine {

size_t next_type_slot();

template <class T>
size_t type_slot() {
  static const size_t slot = next_type_slot();
  return slot;
}

}  // namespace engine
