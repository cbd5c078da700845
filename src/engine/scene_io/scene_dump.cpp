// The world's state as JSON, for --dump-state and for tests that compare whole scenes. Floats are
// written in their shortest exact form (0.1, not 0.10000000149011612).
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene_io/scene_loader.h"

namespace engine {

namespace {

using nlohmann::json;

// The shortest decimal text that reads back as the same float (at most 9 digits do), as a
// double: the fewest digits of those tried that round-trip.
json number(float value) {
  // For 0.1f the first pass prints "0.1", which reads back as the same float, so the loop stops
  // and the double 0.1 goes into the JSON. Returning the float itself would bring the noise digits
  // back when it is widened to double. NaN is equal to nothing, so it runs through the whole loop
  // to the last format; the JSON library writes NaN and infinity as null.
  char text[32];
  for (int digits = 1; digits < 9; ++digits) {
    std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return std::strtod(text, nullptr);
  }
  std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
  return std::strtod(text, nullptr);
}

template <int N, class V>
json numbers(const V& v) {
  json out = json::array();
  for (int i = 0; i < N; ++i) out.push_back(number(v[i]));
  return out;
}

std::string name_path(const GameObject& object) {
  std::string path = object.name();
  // Walks up from the parent and puts names in front: "Start" becomes "Panel/Start" and then
  // "Canvas/Panel/Start".
  for (const Transform* p = object.transform().parent(); p; p = p->parent())
    path = p->object().name() + "/" + path;
  return path;
}

json ref_json(const ObjectRef& ref) {
  const GameObject* object = ref.get();
  // A reference that gives no object is written as null, so the field still shows in the dump.
  return object ? json{{"ref", name_path(*object)}} : json(nullptr);
}

// Writes visited fields into the JSON object it was given, under their own names. It keeps just a
// reference, so that object must outlive the dumper.
class FieldDumper : public FieldVisitor {
 public:
  explicit FieldDumper(json& out) : out_(out) {}
  void field(const char* name, bool& v) override { out_[name] = v; }
  void field(const char* name, int32_t& v) override { out_[name] = v; }
  void field(const char* name, float& v) override { out_[name] = number(v); }
  void field(const char* name, std::string& v) override { out_[name] = v; }
  void field(const char* name, std::optional<std::string>& v) override {
    out_[name] = v ? json(*v) : json(nullptr);
  }
  void field(const char* name, glm::vec2& v) override { out_[name] = numbers<2>(v); }
  void field(const char* name, glm::vec3& v) override { out_[name] = numbers<3>(v); }
  void field(const char* name, glm::vec4& v) override { out_[name] = numbers<4>(v); }
  void field(const char* name, ObjectRef& v) override { out_[name] = ref_json(v); }
  void field(const char* name, std::vector<ObjectRef>& v) override {
    json list = json::array();
    for (const ObjectRef& ref : v) list.push_back(ref_json(ref));
    out_[name] = std::move(list);
  }
  void field(const char* name, TextureRef& v) override {
    out_[name] = v.empty() ? json(nullptr) : json(v.name);
  }

 private:
  json& out_;
};

void dump_object(const GameObject& object, json& out) {
  json entry;
  entry["path"] = name_path(object);
  entry["active"] = object.active_self();
  entry["active_in_hierarchy"] = object.active_in_hierarchy();
  entry["position"] = numbers<3>(object.transform().position());
  entry["rotation"] = numbers<3>(object.transform().euler_angles());
  json components = json::array();
  for (const auto& component : object.components()) {
    json fields;
    fields["type"] = component->type().name;
    fields["enabled"] = component->enabled();
    // The fields share one JSON object with "type" and "enabled", so a field with either of those
    // names would replace the entry written above.
    FieldDumper dumper(fields);
    component->visit_fields(dumper);  // visiting only reads
    components.push_back(std::move(fields));
  }
  entry["components"] = std::move(components);
  // The parent goes into the list before its children, so the list is flat and in pre-order; the
  // nesting shows in the paths alone.
  out.push_back(std::move(entry));
  for (const Transform* child : object.transform().children()) dump_object(child->object(), out);
}

}  // namespace

std::string dump_scene_state(const Scene& scene) {
  json objects = json::array();
  for (const ObjectRef& root : scene.root_objects()) dump_object(*root, objects);
  // The JSON library sorts object keys, so the text does not depend on the order in which fields
  // are visited; the arrays keep the scene's order.
  return json{{"objects", std::move(objects)}}.dump(2);
}

}  // namespace engine
