// Layout of every canvas: nested VerticalLayouts first (children before parents, so a parent
// stacks its children with their final heights), then the placeholders of input fields. The
// UiSystem runs it in frame step 8; code that reads rects of elements it built during this frame
// calls force_update_canvases() first.
#pragma once

#include <glm/vec2.hpp>
#include <vector>

#include "engine/core/object_ref.h"

namespace engine {

class Canvas;
class RectTransform;
class Scene;

// Immediate layout of all canvases of the scene.
void force_update_canvases(Scene& scene);

// Centre of the rect in screen pixels: where a bot or a test taps the element.
glm::vec2 screen_point_of(const RectTransform& rect);

// Active, enabled root canvases of the scene, by sort_order (ties: creation order).
std::vector<Canvas*> canvases_in_draw_order(Scene& scene);

// The objects that carry a Canvas, in creation order (stale handles are dropped on use).
struct CanvasRegistry {
  std::vector<ObjectRef> objects;
};
void register_canvas(Canvas& canvas);

}  // namespace engine
