// Canvas discovery and the layout pass. Canvases are found by walking the world's object trees
// (inactive subtrees and disabled canvases are skipped: they are neither laid out nor drawn);
// within a canvas the pass is post-order, so nested layouts settle before their parents.
#include "engine/ui/ui_layout.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/vertical_layout.h"

namespace engine {
namespace {

void find_canvases(GameObject& object, std::vector<Canvas*>& out) {
  if (!object.active_in_hierarchy()) return;
  if (auto* canvas = object.get_component<Canvas>()) {
    if (canvas->enabled()) out.push_back(canvas);
    return;  // everything below belongs to this canvas
  }
  for (Transform* child : object.transform().children()) find_canvases(child->object(), out);
}

void layout_subtree(GameObject& object) {
  if (!object.active_in_hierarchy()) return;
  // Copy: a placeholder toggled below must not disturb the walk.
  const std::vector<Transform*> children = object.transform().children();
  for (Transform* child : children) layout_subtree(child->object());
  if (auto* layout = object.get_component<VerticalLayout>(); layout && layout->enabled()) layout->arrange();
  if (auto* field = object.get_component<InputField>(); field && field->enabled())
    field->refresh_placeholder();
}

}  // namespace

std::vector<Canvas*> canvases_in_draw_order(Scene& scene) {
  std::vector<Canvas*> canvases;
  for (const ObjectRef& root : scene.root_objects())
    if (GameObject* object = root.get()) find_canvases(*object, canvases);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sort_order < b->sort_order; });
  return canvases;
}

void force_update_canvases(Scene& scene) {
  for (Canvas* canvas : canvases_in_draw_order(scene)) layout_subtree(canvas->object());
}

glm::vec2 screen_point_of(const RectTransform& rect) { return rect.world_rect().center(); }

}  // namespace engine
