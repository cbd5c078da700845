// A type-keyed table of services that the app provides to components (the backend client,
// haptics, the ad network, settings). Non-owning: the app keeps them alive longer than the scene.
// Tests put fakes in the same places.
#pragma once

#include <vector>

#include "engine/core/type_slot.h"

namespace engine {

class Services {
 public:
  template <class T>
  void set(T* service) {
    const size_t slot = type_slot<T>();
    if (slot >= table_.size()) table_.resize(slot + 1, nullptr);
    table_[slot] = service;
  }
  // The service of type T, or nullptr when the app provides none.
  template <class T>
  T* get() const {
    const size_t slot = type_slot<T>();
    return slot < table_.size() ? static_cast<T*>(table_[slot]) : nullptr;
  }

 private:
  std::vector<void*> table_;  // by type_slot<T>(); null where none is set
};

}  // namespace engine
