// Field reads by name through the field visitor.
#include "app/game/hub_view.h"

#include <functional>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"

namespace app {
namespace {

// Visits every field and hands the one with the wanted name to a typed callback.
class NamedFieldReader : public engine::FieldVisitor {
 public:
  explicit NamedFieldReader(std::string_view wanted) : wanted_(wanted) {}
  std::function<void(int32_t&)> on_int;
  std::function<void(bool&)> on_bool;
  std::function<void(float&)> on_float;
  std::function<void(std::string&)> on_string;
  std::function<void(engine::ObjectRef&)> on_ref;
  std::function<void(std::vector<engine::ObjectRef>&)> on_ref_list;

  void field(const char* name, bool& value) override {
    if (on_bool && wanted_ == name) on_bool(value);
  }
  void field(const char* name, int32_t& value) override {
    if (on_int && wanted_ == name) on_int(value);
  }
  void field(const char* name, float& value) override {
    if (on_float && wanted_ == name) on_float(value);
  }
  void field(const char* name, std::string& value) override {
    if (on_string && wanted_ == name) on_string(value);
  }
  void field(const char*, std::optional<std::string>&) override {}
  void field(const char*, glm::vec2&) override {}
  void field(const char*, glm::vec3&) override {}
  void field(const char*, glm::vec4&) override {}
  void field(const char* name, engine::ObjectRef& value) override {
    if (on_ref && wanted_ == name) on_ref(value);
  }
  void field(const char* name, std::vector<engine::ObjectRef>& value) override {
    if (on_ref_list && wanted_ == name) on_ref_list(value);
  }
  void field(const char*, engine::TextureRef&) override {}

 private:
  std::string_view wanted_;
};

class ActiveRefCollector : public NamedFieldReader {
 public:
  ActiveRefCollector() : NamedFieldReader("") {}
  std::vector<std::string> names;
  void field(const char* name, engine::ObjectRef& value) override {
    if (value && value->active_self()) names.emplace_back(name);
  }
};

}  // namespace

engine::Component* component_of_type(const engine::GameObject& object, std::string_view type_name) {
  for (auto& component : object.components())
    if (component->type().name == type_name) return component.get();
  return nullptr;
}

std::vector<engine::Component*> find_components_by_type(const engine::Scene& scene, std::string_view type_name) {
  std::vector<engine::Component*> found;
  std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& object) {
    if (auto* component = component_of_type(object, type_name)) found.push_back(component);
    for (engine::Transform* child : object.transform().children()) walk(child->object());
  };
  for (const engine::ObjectRef& root : scene.root_objects())
    if (root) walk(*root);
  return found;
}

engine::Component* find_component_by_type(const engine::Scene& scene, std::string_view type_name) {
  auto found = find_components_by_type(scene, type_name);
  return found.empty() ? nullptr : found.front();
}

int32_t read_int_field(engine::Component& component, std::string_view name) {
  int32_t result = 0;
  NamedFieldReader reader(name);
  reader.on_int = [&](int32_t& value) { result = value; };
  component.visit_fields(reader);
  return result;
}

float read_float_field(engine::Component& component, std::string_view name) {
  float result = 0.0f;
  NamedFieldReader reader(name);
  reader.on_float = [&](float& value) { result = value; };
  component.visit_fields(reader);
  return result;
}

std::string read_string_field(engine::Component& component, std::string_view name) {
  std::string result;
  NamedFieldReader reader(name);
  reader.on_string = [&](std::string& value) { result = value; };
  component.visit_fields(reader);
  return result;
}

bool read_bool_field(engine::Component& component, std::string_view name) {
  bool result = false;
  NamedFieldReader reader(name);
  reader.on_bool = [&](bool& value) { result = value; };
  component.visit_fields(reader);
  return result;
}

engine::ObjectRef read_ref_field(engine::Component& component, std::string_view name) {
  engine::ObjectRef result;
  NamedFieldReader reader(name);
  reader.on_ref = [&](engine::ObjectRef& value) { result = value; };
  component.visit_fields(reader);
  return result;
}

std::vector<engine::ObjectRef> read_ref_list_field(engine::Component& component, std::string_view name) {
  std::vector<engine::ObjectRef> result;
  NamedFieldReader reader(name);
  reader.on_ref_list = [&](std::vector<engine::ObjectRef>& value) { result = value; };
  component.visit_fields(reader);
  return result;
}

std::vector<std::string> active_object_fields(engine::Component& component) {
  ActiveRefCollector collector;
  component.visit_fields(collector);
  return collector.names;
}

}  // namespace app
