// Storage and look-up of component types by scene-file name and by C++ type.
#include "engine/core/component_registry.h"

namespace engine {

const std::function<void(Component&)>* ComponentType::find_operation(std::string_view operation) const {
  auto found = operations.find(operation);
  return found == operations.end() ? nullptr : &found->second;
}

size_t ComponentType::next_query_index() {
  static size_t count = 0;
  return count++;
}

ComponentRegistry& ComponentRegistry::instance() {
  static ComponentRegistry registry;
  return registry;
}

ComponentType& ComponentRegistry::store(std::unique_ptr<ComponentType> type, const char* cpp_type) {
  auto existing = by_name_.find(type->name);
  if (existing != by_name_.end()) {
    // Registering a type again (a second register_* call) keeps the first entry, so components
    // that already point at it stay valid; new operations are added.
    for (auto& [name, op] : type->operations) existing->second->operations.emplace(name, op);
    return *existing->second;
  }
  ComponentType& stored = *type;
  by_cpp_type_[cpp_type] = type.get();
  by_name_.emplace(type->name, std::move(type));
  return stored;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
  auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second.get();
}

const ComponentType* ComponentRegistry::find_by_cpp_type(const char* cpp_type) const {
  auto found = by_cpp_type_.find(cpp_type);
  return found == by_cpp_type_.end() ? nullptr : found->second;
}

std::vector<std::string> ComponentRegistry::names() const {
  std::vector<std::string> names;
  for (auto& [name, type] : by_name_) names.push_back(name);
  return names;
}

}  // namespace engine
