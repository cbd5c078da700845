// Field reads by name through the field visitor.
#include "app/game/hub_view.h"

#include <functional>
#include <type_traits>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"

namespace app {
namespace {

// Visits every field and keeps the one with the wanted name and type.
template <class T>
class FieldGrabber : public engine::UniformFieldVisitor<FieldGrabber<T>> {
 public:
  // Only a view of the name is kept, so the text passed in must outlive the visitor; read_field's
  // grabber lives for a single visit.
  explicit FieldGrabber(std::string_view wanted) : wanted_(wanted) {}
  T value{};

  template <class U>
  void visit(const char* name, const U& v) {
    // The types must match exactly, as nothing is converted: asking for a float never returns an
    // int32_t field of the same name. The constexpr test also keeps the assignment from being
    // compiled for field types that could not be assigned to T.
    if constexpr (std::is_same_v<T, U>)
      if (wanted_ == name) value = v;
  }

 private:
  std::string_view wanted_;
};

// Visits every field and keeps the address of the one with the wanted name and type (the last,
// as FieldGrabber keeps the last value).
template <class T>
class FieldLocator : public engine::UniformFieldVisitor<FieldLocator<T>> {
 public:
  explicit FieldLocator(std::string_view wanted) : wanted_(wanted) {}
  T* address = nullptr;

  template <class U>
  void visit(const char* name, U& v) {
    if constexpr (std::is_same_v<T, U>)
      if (wanted_ == name) address = &v;
  }

 private:
  std::string_view wanted_;
};

// Deriving from FieldGrabber supplies the handling of every other field type, so only object
// references need an override here.
class ActiveRefCollector : public FieldGrabber<bool> {
 public:
  ActiveRefCollector() : FieldGrabber<bool>("") {}
  std::vector<std::string> names;
  void field(const char* name, engine::ObjectRef& value) override {
    if (value && value->active_in_hierarchy() && !value->is_template()) names.emplace_back(name);
  }
};

}  // namespace

// The name must match exactly, and the first match wins: a second component of the same type on
// one object is not reported.
engine::Component* component_of_type(const engine::GameObject& object, std::string_view type_name) {
  for (auto& component : object.components())
    if (component->type().name == type_name) return component.get();
  return nullptr;
}

std::vector<engine::Component*> find_components_by_type(const engine::Scene& scene,
                                                        std::string_view type_name) {
  std::vector<engine::Component*> found;
  // A std::function, because the lambda has to call itself. The walk is depth-first: an object
  // comes before its children, and a root's whole subtree before the next root. Inactive objects
  // are visited too.
  std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& object) {
    if (auto* component = component_of_type(object, type_name)) found.push_back(component);
    for (engine::Transform* child : object.transform().children()) walk(child->object());
  };
  for (const engine::ObjectRef& root : scene.root_objects())
    if (root) walk(*root);
  return found;
}

engine::Component* find_component_by_type(const engine::Scene& scene, std::string_view type_name) {
  // Walks the whole scene even though one component is wanted, so a caller that needs it often
  // does better to keep the result.
  auto found = find_components_by_type(scene, type_name);
  return found.empty() ? nullptr : found.front();
}

// A missing field and one of another type both give T{}, such as 0 or false, which the caller
// cannot tell from a field that really holds that value.
template <class T>
T read_field(engine::Component& component, std::string_view name) {
  FieldGrabber<T> grabber(name);
  component.visit_fields(grabber);
  return grabber.value;
}

// The template's body is visible only in this file, so reading a field of a further type needs
// another line here, or its callers fail to link.
template int32_t read_field<int32_t>(engine::Component&, std::string_view);
template float read_field<float>(engine::Component&, std::string_view);
template bool read_field<bool>(engine::Component&, std::string_view);
template std::string read_field<std::string>(engine::Component&, std::string_view);
template engine::ObjectRef read_field<engine::ObjectRef>(engine::Component&, std::string_view);
template std::vector<engine::ObjectRef> read_field<std::vector<engine::ObjectRef>>(engine::Component&,
                                                                                   std::string_view);

template <class T>
T* field_address(engine::Component& component, std::string_view name) {
  FieldLocator<T> locator(name);
  component.visit_fields(locator);
  return locator.address;
}

// KeptField<T> relies on these as well, so it links only for the types listed here.
template float* field_address<float>(engine::Component&, std::string_view);
template engine::ObjectRef* field_address<engine::ObjectRef>(engine::Component&, std::string_view);

std::vector<std::string> active_object_fields(engine::Component& component) {
  ActiveRefCollector collector;
  component.visit_fields(collector);
  return collector.names;
}

}  // namespace app
