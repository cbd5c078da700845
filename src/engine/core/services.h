// A type-keyed table of services that the app provides to components (the backend client,
// haptics, the ad network, settings). Non-owning: the app keeps them alive longer than the scene.
// Tests put fakes in the same places.
#pragma once

#include <map>
#include <typeindex>

namespace engine {

class Services {
 public:
  template <class T>
  void set(T* service) {
    table_[std::type_index(typeid(T))] = service;
  }
  // The service of type T, or nullptr when the app provides none.
  template <class T>
  T* get() const {
    auto found = table_.find(std::type_index(typeid(T)));
    return found == table_.end() ? nullptr : static_cast<T*>(found->second);
  }

 private:
  std::map<std::type_index, void*> table_;
};

}  // namespace engine
