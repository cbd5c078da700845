// Walks each canvas tree once, computing every rect from its parent's (no per-element walk up
// to the canvas) and narrowing the clip rect below each scroll view's viewport.
#include "engine/ui/ui_tree.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_component_of.h"
#include "engine/ui/ui_layout.h"

namespace engine {
namespace {

struct Walk {
  std::vector<UiElement>& out;
  std::vector<const GameObject*> viewports;  // of the scroll views met so far on this path and before
  Canvas* canvas;
  float scale;
};

void visit(Walk& walk, GameObject& object, const Rect& rect, const Rect& clip, int depth) {
  walk.out.push_back(
      {&object, walk.canvas, Rect{rect.min * walk.scale, rect.max * walk.scale}, clip, walk.scale, depth});
  if (auto* view = ui_component_of<ScrollView>(object); view && view->enabled())
    walk.viewports.push_back(view->viewport_object());

  // Scroll viewports clip their content; input fields clip a typed text longer than the field.
  Rect child_clip = clip;
  const auto* field = ui_component_of<InputField>(object);
  if ((field && field->enabled()) ||
      std::find(walk.viewports.begin(), walk.viewports.end(), &object) != walk.viewports.end())
    child_clip = clip.intersect(Rect{rect.min * walk.scale, rect.max * walk.scale});

  for (Transform* child : object.transform().children()) {
    GameObject& child_object = child->object();
    if (!child_object.active_in_hierarchy()) continue;
    const auto* child_rect = ui_component_of<RectTransform>(child_object);
    visit(walk, child_object, child_rect ? child_rect->rect_in(rect) : rect, child_clip, depth + 1);
  }
}

}  // namespace

std::vector<UiElement> collect_ui_elements(Scene& scene) {
  std::vector<UiElement> elements;
  const glm::vec2 screen = scene.input().screen_size();
  const Rect screen_rect{{0.0f, 0.0f}, screen};
  for (Canvas* canvas : canvases_in_draw_order(scene)) {
    Walk walk{elements, {}, canvas, canvas->scale_factor()};
    visit(walk, canvas->object(), canvas->canvas_rect(), screen_rect, 0);
  }
  return elements;
}

}  // namespace engine
