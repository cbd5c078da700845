// A flat list of the visible UI elements of all canvases in drawing order (canvases by
// sort_order, each tree depth-first, parents before children), with each element's screen rect
// and the clip rect that scroll viewports and input fields impose on it. Drawing walks it forwards;
// hit-testing walks it backwards, so the element drawn on top wins.
#pragma once

#include <vector>

#include "engine/ui/rect.h"

namespace engine {

class Canvas;
class GameObject;
class Scene;

struct UiElement {
  GameObject* object = nullptr;
  Canvas* canvas = nullptr;
  Rect rect;        // screen pixels
  Rect clip;        // screen pixels: only this part can be seen or touched
  float scale = 1;  // screen pixels per reference unit
  int depth = 0;    // 0 for the canvas object
};

// Valid until objects are created, destroyed or re-parented.
std::vector<UiElement> collect_ui_elements(Scene& scene);

}  // namespace engine
