// Canvas discovery and the layout pass. Canvases are found by walking the world's object trees
// (inactive subtrees and disabled canvases are skipped: they are neither laid out nor drawn);
// within a canvas the pass is post-order, so nested layouts settle before their parents.
#include "engine/ui/ui_layout.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_component_of.h"
#include "engine/ui/vertical_layout.h"

namespace engine {
namespace {

void layout_subtree(GameObject& object) {
  if (!object.active_in_hierarchy()) return;
  // Copy: a placeholder toggled below must not disturb the walk.
  const std::vector<Transform*> children = object.transform().children();
  for (Transform* child : children) layout_subtree(child->object());
  if (auto* layout = ui_component_of<VerticalLayout>(object); layout && layout->enabled()) layout->arrange();
  if (auto* field = ui_component_of<InputField>(object); field && field->enabled())
    field->refresh_placeholder();
}

}  // namespace

void register_canvas(Canvas& canvas) {
  canvas.scene().extension<CanvasRegistry>().objects.push_back(canvas.object().ref());
}

std::vector<Canvas*> canvases_in_draw_order(Scene& scene) {
  // The registry, not a walk of the whole world: a course holds hundreds of objects and no
  // canvas, and this runs several times a frame.
  auto& objects = scene.extension<CanvasRegistry>().objects;
  std::erase_if(objects, [](const ObjectRef& ref) { return !ref; });
  std::vector<Canvas*> canvases;
  for (const ObjectRef& ref : objects) {
    GameObject& object = *ref;
    if (object.is_template() || !object.active_in_hierarchy()) continue;
    Canvas* canvas = object.get_component<Canvas>();
    // A canvas inside another canvas's tree is laid out and drawn as part of that one.
    if (canvas && canvas->enabled() && owning_canvas(object) == canvas) canvases.push_back(canvas);
  }
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sort_order < b->sort_order; });
  return canvases;
}

void force_update_canvases(Scene& scene) {
  for (Canvas* canvas : canvases_in_draw_order(scene)) layout_subtree(canvas->object());
}

glm::vec2 screen_point_of(const RectTransform& rect) { return rect.world_rect().center(); }

}  // namespace engine
