// The UI's frame system. Step 1 (input_stage): hit-tests the frame's touch events against the
// UI elements (topmost wins; an Image with raycast_target blocks what is under it), tracks each
// touch from press to release (a Button fires when the touch that pressed it is released over
// it; a touch that moves past the drag threshold inside a ScrollView scrolls it instead),
// focuses input fields, applies pending text edits and the mouse wheel. Touches are only
// observed: they still reach the touch list that the game reads. Step 8: layout, then drawing
// with Dear ImGui draw lists (its own ImGui context) and the debug inspector (F1).
// Added by the app or a test after the renderer: scene.add_system(std::make_unique<UiSystem>(scene)).
#pragma once

#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/frame_system.h"
#include "engine/core/object_ref.h"
#include "engine/ui/ui_tree.h"

namespace engine {

class InputField;
class Scene;
class UiRenderer;

class UiSystem : public FrameSystem {
 public:
  explicit UiSystem(Scene& scene);
  ~UiSystem() override;

  void input_stage() override;
  void layout_stage() override;
  void draw_stage() override;

  // Edits of the focused input field, as if typed (tests, autoplay). No field focused: ignored.
  void type_text(std::string_view utf8);
  void press_backspace();
  // Focuses a field (nullptr: none), as a tap on it would.
  void focus(InputField* field);
  InputField* focused_field() const;

  // The object that a touch at this screen point would press: the nearest Button or InputField
  // at or above the topmost hit target, or the topmost hit target itself; empty when no UI
  // element is there.
  ObjectRef element_at(glm::vec2 screen_point);

  // Movement in screen pixels after which a press inside a scroll view becomes a drag.
  static constexpr float kDragThreshold = 10.0f;

  // A window's program calls this once it has a window: the fonts are baked on a worker thread
  // while the rest of the first frame is prepared (see UiRenderer::bake_fonts_ahead).
  void bake_fonts_ahead();

  void set_inspector_visible(bool visible) { inspector_visible_ = visible; }
  bool inspector_visible() const { return inspector_visible_; }

 private:
  struct Press {
    ObjectRef handler;      // Button or InputField pressed, may be empty
    ObjectRef scroll_view;  // nearest ScrollView around the press point, may be empty
    glm::vec2 start{0.0f};
    glm::vec2 last{0.0f};
    bool dragging = false;
  };
  void on_began(int index, glm::vec2 position);
  void on_moved(int index, glm::vec2 position);
  void on_ended(int index, glm::vec2 position, bool canceled);
  void apply_text_edits();
  void apply_wheel();
  void refresh_pressed_looks();
  void refresh_focus();
  const std::vector<UiElement>& elements();
  GameObject* topmost_target(glm::vec2 point);

  Scene& scene_;
  std::map<int, Press> presses_;  // by touch index
  ObjectRef focused_;
  std::vector<ObjectRef> pressed_buttons_;  // drawn pressed since the last refresh
  std::vector<UiElement> elements_;         // this input stage's hit-test list
  bool elements_valid_ = false;
  std::unique_ptr<UiRenderer> renderer_;
  bool inspector_visible_ = false;
};

}  // namespace engine
