// Drawing of the UI tree with Dear ImGui draw lists in the UI's own ImGui context, rendered by
// ImGui's OpenGL ES 3 backend over the 3D frame. Created on the first draw (a GL context must be
// current); holds the font atlas. UI coordinates (y up) are flipped to ImGui's (y down) here.
// Baking the atlas is the largest part of the first frame, so a window may have it baked on a
// worker thread ahead of that frame (bake_fonts_ahead).
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "engine/ui/ui_fonts.h"
#include "engine/ui/ui_tree.h"

struct ImDrawList;
struct ImFontAtlas;
struct ImGuiContext;

namespace engine {

class InputField;
class Scene;

class UiRenderer {
 public:
  explicit UiRenderer(Scene& scene);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Starts baking the font atlas on a worker thread; the first draw waits for it to finish. No
  // ImGui context may be current on another thread meanwhile (the baker allocates through
  // ImGui), which holds for a program with one window.
  void bake_fonts_ahead();
  // Draws one frame of the UI; F1 toggles `inspector_visible`.
  void draw(const std::vector<UiElement>& elements, const InputField* focused, bool& inspector_visible);
  // The inspector window is under the mouse: the UI should not take the press.
  bool wants_mouse() const { return wants_mouse_; }

 private:
  bool ensure_ready();
  // Makes the atlas and bakes the fonts into it (on the baker thread, or at the first draw).
  void bake_fonts();
  void upload_font_atlas();
  void feed_pointer_and_keys(bool& inspector_visible);
  ImDrawList& list();

  Scene& scene_;
  std::unique_ptr<ImFontAtlas> atlas_;  // shared with the context, which does not own it
  std::thread baker_;
  ImGuiContext* context_ = nullptr;
  UiFonts fonts_;
  bool ready_ = false;
  bool failed_ = false;
  bool wants_mouse_ = false;
  int layer_count_ = 0;
  ImDrawList* current_list_ = nullptr;
  unsigned int font_texture_ = 0;
};

}  // namespace engine
