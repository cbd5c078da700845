// Inspector widgets: one ImGui control per field type. Texts and references are shown read-only
// (the inspector gets the mouse, not the keyboard).
#include "engine/ui/ui_inspector.h"

#include <imgui.h>

#include <cstring>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

// Draws the scene as a tree of ImGui nodes and lets the mouse edit it in place. draw_inspector
// opens the window and hands each live root to inspect_object, which recurses through the children
// and passes an InspectorFields visitor to the components whose nodes are open. The visitor's
// overloads pick a widget by field type, and describe turns object references into readable paths.
std::string describe(const ObjectRef& ref) {
  if (ref.is_unset()) return "(none)";
  GameObject* object = ref.get();
  if (!object) return "(destroyed)";
  std::string path = object->name();
  // Walks up to the root, putting each parent's name in front: "Title" becomes "Panel/Title", then
  // "Canvas/Panel/Title".
  for (Transform* t = object->transform().parent(); t; t = t->parent())
    path = t->object().name() + "/" + path;
  return path;
}

// The editable widgets write straight into the component's field through the reference, so a
// change takes effect without any setter being called.
class InspectorFields : public FieldVisitor {
 public:
  void field(const char* name, bool& value) override { ImGui::Checkbox(name, &value); }
  void field(const char* name, int32_t& value) override { ImGui::DragInt(name, &value); }
  void field(const char* name, float& value) override { ImGui::DragFloat(name, &value, 0.05f); }
  void field(const char* name, std::string& value) override {
    ImGui::LabelText(name, "\"%s\"", value.c_str());
  }
  void field(const char* name, std::optional<std::string>& value) override {
    ImGui::LabelText(name, "%s", value ? ("\"" + *value + "\"").c_str() : "(absent)");
  }
  void field(const char* name, glm::vec2& value) override { ImGui::DragFloat2(name, &value.x, 0.5f); }
  void field(const char* name, glm::vec3& value) override { ImGui::DragFloat3(name, &value.x, 0.05f); }
  void field(const char* name, glm::vec4& value) override {
    // Colours arrive as plain vec4 values, so the field's name decides: "outline_color" gets a
    // colour picker, a name without these lowercase substrings four drag boxes.
    if (std::strstr(name, "color") || std::strstr(name, "colour") || std::strstr(name, "tint"))
      ImGui::ColorEdit4(name, &value.x, ImGuiColorEditFlags_NoInputs);
    else
      ImGui::DragFloat4(name, &value.x, 0.5f);
  }
  void field(const char* name, ObjectRef& value) override {
    ImGui::LabelText(name, "%s", describe(value).c_str());
  }
  void field(const char* name, std::vector<ObjectRef>& value) override {
    // The node's identity comes from the name alone, so it stays open when the element count in
    // its label changes.
    if (ImGui::TreeNode(name, "%s [%zu]", name, value.size())) {
      for (size_t i = 0; i < value.size(); ++i) ImGui::BulletText("%zu: %s", i, describe(value[i]).c_str());
      ImGui::TreePop();
    }
  }
  void field(const char* name, TextureRef& value) override {
    ImGui::LabelText(name, "%s", value.empty() ? "(none)" : value.name.c_str());
  }
};

void inspect_object(GameObject& object) {
  // The labels below repeat for every object; the address on the ID stack keeps their widget
  // states apart.
  ImGui::PushID(&object);
  bool active = object.active_self();
  if (ImGui::Checkbox("##active", &active)) object.set_active(active);
  ImGui::SameLine();
  // The push here and the pop below test the same condition separately. The active flag must not
  // change between them, or ImGui's style stack becomes unbalanced; set_active has already run by
  // now.
  if (!object.active_in_hierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.6f, 0.6f, 1.0f));
  const bool open = ImGui::TreeNode("##node", "%s", object.name().c_str());
  if (!object.active_in_hierarchy()) ImGui::PopStyleColor();
  if (open) {
    for (auto& component : object.components()) {
      ImGui::PushID(component.get());
      bool enabled = component->enabled();
      if (ImGui::Checkbox("##enabled", &enabled)) component->set_enabled(enabled);
      ImGui::SameLine();
      if (ImGui::TreeNode("##component", "[%s]", component->type().name.c_str())) {
        InspectorFields fields;
        component->visit_fields(fields);
        if (auto* rect = dynamic_cast<RectTransform*>(component.get())) {
          const Rect r = rect->world_rect();
          ImGui::TextDisabled("on screen: (%.0f, %.0f) - (%.0f, %.0f)", r.min.x, r.min.y, r.max.x, r.max.y);
        }
        ImGui::TreePop();
      }
      ImGui::PopID();
    }
    // Children are visited only under an open node, so collapsed subtrees cost nothing.
    for (Transform* child : object.transform().children()) inspect_object(child->object());
    ImGui::TreePop();
  }
  ImGui::PopID();
}

}  // namespace

void draw_inspector(Scene& scene, bool* open) {
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(420, 600), ImGuiCond_FirstUseEver);
  // Begin returns false while the window is collapsed, which skips the contents, but End must be
  // called either way.
  if (ImGui::Begin("Inspector (F1)", open)) {
    ImGui::Text("%zu objects, frame %llu, %.1f fps", scene.object_count(),
                static_cast<unsigned long long>(scene.clock().frame_count()), ImGui::GetIO().Framerate);
    ImGui::Separator();
    for (const ObjectRef& root : scene.root_objects())
      if (GameObject* object = root.get()) inspect_object(*object);
  }
  ImGui::End();
}

}  // namespace engine
