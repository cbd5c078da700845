// Touch handling of the UI. Each touch is followed from its press: what it pressed (the nearest
// Button or InputField at or above the topmost hit target) and the scroll view around it. A
// touch that moves past the drag threshold inside a scroll view drags it and can no longer
// click. A release fires a button only when the topmost handler under the release point is the
// one that was pressed. The hit-test list is rebuilt after anything that may change the tree
// (a button's operation), so later events of the same frame see the new screen.
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/scene.h"
#include "engine/input/text_input.h"
#include "engine/input/wheel_input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_component_of.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_renderer.h"

namespace engine {
namespace {

bool is_hit_target(const GameObject& object) {
  if (auto* image = object.get_component<Image>(); image && image->enabled() && image->raycast_target)
    return true;
  if (auto* button = object.get_component<Button>(); button && button->enabled()) return true;
  if (auto* field = object.get_component<InputField>(); field && field->enabled()) return true;
  if (auto* view = object.get_component<ScrollView>(); view && view->enabled()) return true;
  return false;
}

// The nearest enabled Button or InputField at or above `object`; empty when there is none or
// when the nearest one is not interactable (it still keeps the touch from reaching others).
ObjectRef handler_of(GameObject* object) {
  for (Transform* t = object ? &object->transform() : nullptr; t; t = t->parent()) {
    GameObject& candidate = t->object();
    if (auto* button = candidate.get_component<Button>(); button && button->enabled())
      return button->interactable ? candidate.ref() : ObjectRef();
    if (auto* field = candidate.get_component<InputField>(); field && field->enabled())
      return field->interactable ? candidate.ref() : ObjectRef();
  }
  return {};
}

// The object and its active descendants, depth-first and parents first, as the element list
// holds them.
void collect_scroll_views(GameObject& object, std::vector<ScrollView*>& views) {
  if (auto* view = ui_component_of<ScrollView>(object); view && view->enabled()) views.push_back(view);
  for (Transform* child : object.transform().children())
    if (child->object().active_in_hierarchy()) collect_scroll_views(child->object(), views);
}

ObjectRef scroll_view_of(GameObject* object) {
  for (Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
    if (auto* view = t->object().get_component<ScrollView>(); view && view->enabled())
      return t->object().ref();
  return {};
}

}  // namespace

UiSystem::UiSystem(Scene& scene) : scene_(scene) {}

UiSystem::~UiSystem() = default;

const std::vector<UiElement>& UiSystem::elements() {
  if (!elements_valid_) {
    elements_ = collect_ui_elements(scene_);
    elements_valid_ = true;
  }
  return elements_;
}

GameObject* UiSystem::topmost_target(glm::vec2 point) {
  const auto& list = elements();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->clip.contains(point) && it->rect.contains(point) && is_hit_target(*it->object)) return it->object;
  return nullptr;
}

ObjectRef UiSystem::element_at(glm::vec2 screen_point) {
  elements_valid_ = false;  // callers outside the input stage see the tree as it is now
  GameObject* target = topmost_target(screen_point);
  if (!target) return {};
  ObjectRef handler = handler_of(target);
  return handler ? handler : target->ref();
}

void UiSystem::input_stage() {
  elements_valid_ = false;
  const bool ui_blocked = renderer_ && renderer_->wants_mouse();
  for (const Touch& event : scene_.input().frame_events()) {
    switch (event.phase) {
      case TouchPhase::began:
        if (!ui_blocked) on_began(event.index, event.position);
        break;
      case TouchPhase::moved:
        on_moved(event.index, event.position);
        break;
      case TouchPhase::ended:
        on_ended(event.index, event.position, false);
        break;
      case TouchPhase::canceled:
        on_ended(event.index, event.position, true);
        break;
      case TouchPhase::stationary:
        break;
    }
  }
  apply_wheel();
  refresh_focus();
  apply_text_edits();
  refresh_pressed_looks();
  scene_.extension<TextInput>().set_wants_text(focused_field() != nullptr);
}

void UiSystem::on_began(int index, glm::vec2 position) {
  GameObject* target = topmost_target(position);
  Press press;
  press.handler = handler_of(target);
  press.scroll_view = scroll_view_of(target);
  press.start = press.last = position;
  // A touch anywhere but on the focused field ends its editing.
  if (focused_ && !(press.handler == focused_)) focus(nullptr);
  presses_[index] = press;
}

void UiSystem::on_moved(int index, glm::vec2 position) {
  auto found = presses_.find(index);
  if (found == presses_.end()) return;
  Press& press = found->second;
  GameObject* view_object = press.scroll_view.get();
  ScrollView* view = view_object ? view_object->get_component<ScrollView>() : nullptr;
  if (view && !press.dragging && glm::length(position - press.start) > kDragThreshold) {
    press.dragging = true;
    press.handler = {};  // a drag never clicks
    view->begin_drag();
    view->drag_by(position - press.start);
  } else if (view && press.dragging) {
    view->drag_by(position - press.last);
  }
  if (press.dragging) elements_valid_ = false;  // the content moved under later events
  press.last = position;
}

void UiSystem::on_ended(int index, glm::vec2 position, bool canceled) {
  auto found = presses_.find(index);
  if (found == presses_.end()) return;
  const Press press = found->second;
  presses_.erase(found);
  if (press.dragging) {
    if (GameObject* view_object = press.scroll_view.get())
      if (auto* view = view_object->get_component<ScrollView>()) view->end_drag();
    return;
  }
  GameObject* pressed = press.handler.get();
  if (canceled || !pressed) return;
  if (!(handler_of(topmost_target(position)) == press.handler)) return;  // released elsewhere
  if (auto* button = pressed->get_component<Button>()) {
    button->click();
    elements_valid_ = false;  // the operation may have changed what is on screen
  } else if (auto* field = pressed->get_component<InputField>()) {
    focus(field);
  }
}

void UiSystem::apply_wheel() {
  for (const WheelEvent& wheel : scene_.extension<WheelInput>().take()) {
    GameObject* view_object = scroll_view_of(topmost_target(wheel.position)).get();
    if (auto* view = view_object ? view_object->get_component<ScrollView>() : nullptr)
      view->scroll_wheel(wheel.notches);
  }
}

void UiSystem::refresh_focus() {
  InputField* field = focused_field();
  if (focused_ && (!field || !field->is_active_and_enabled() || !field->interactable)) focus(nullptr);
}

void UiSystem::apply_text_edits() {
  for (const TextEdit& edit : scene_.extension<TextInput>().take()) {
    switch (edit.kind) {
      case TextEdit::Kind::text:
        type_text(edit.text);
        break;
      case TextEdit::Kind::backspace:
        press_backspace();
        break;
      case TextEdit::Kind::submit:
        focus(nullptr);
        break;
    }
  }
}

void UiSystem::refresh_pressed_looks() {
  for (const ObjectRef& ref : pressed_buttons_)
    if (GameObject* object = ref.get())
      if (auto* button = object->get_component<Button>()) button->set_pressed(false);
  pressed_buttons_.clear();
  for (auto& [index, press] : presses_) {
    GameObject* object = press.handler.get();
    auto* button = object ? object->get_component<Button>() : nullptr;
    if (!button) continue;
    if (handler_of(topmost_target(press.last)) == press.handler) {
      button->set_pressed(true);
      pressed_buttons_.push_back(press.handler);
    }
  }
}

void UiSystem::type_text(std::string_view utf8) {
  if (InputField* field = focused_field()) field->insert(utf8);
}

void UiSystem::press_backspace() {
  if (InputField* field = focused_field()) field->backspace();
}

void UiSystem::focus(InputField* field) {
  if (InputField* previous = focused_field()) previous->set_focused(false);
  focused_ = field ? field->object().ref() : ObjectRef();
  if (field) field->set_focused(true);
  scene_.extension<TextInput>().set_wants_text(field != nullptr);
}

InputField* UiSystem::focused_field() const {
  GameObject* object = focused_.get();
  return object ? object->get_component<InputField>() : nullptr;
}

void UiSystem::layout_stage() {
  const float delta = scene_.clock().real_delta_time();  // glides go on in a pause menu
  force_update_canvases(scene_);
  // Glides after drags, once the layout has placed the content: the enabled scroll views of the
  // visible trees, in drawing order (found without working out every element's rect).
  std::vector<ScrollView*> views;
  for (Canvas* canvas : canvases_in_draw_order(scene_)) collect_scroll_views(canvas->object(), views);
  for (ScrollView* view : views) view->advance_glide(delta);
}

void UiSystem::bake_fonts_ahead() {
  if (!renderer_) renderer_ = std::make_unique<UiRenderer>(scene_);
  renderer_->bake_fonts_ahead();
}

void UiSystem::draw_stage() {
  if (!renderer_) renderer_ = std::make_unique<UiRenderer>(scene_);
  renderer_->draw(collect_ui_elements(scene_), focused_field(), inspector_visible_);
}

}  // namespace engine
