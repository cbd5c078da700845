// Steering step. Everything is worked out from the touch's absolute position and the stored base
// (never a per-step delta), so reading the same touch in two physics steps of one frame gives the
// same result as reading it once. The offset and the angle are clamped independently; a touch
// that ends canceled does not save the base. When another finger becomes the first touch (the
// first lifted while a second stays down, or a new one goes down at a lower index), it starts a
// touch of its own from where it is, continuing from the offset the last finger left.
#include "gameplay/touchmanager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/ui/text.h"
#include "gameplay/player.h"

namespace game {

namespace {

// Sets a debug label to `format()` of what it shows, formatting only when that has changed (or
// the label's text was changed by someone else): the steering runs every physics step, and
// printing three floats each step showed up in every headless profile.
template <class Format>
void set_label(const engine::ObjectRef& label, touchmanager::LabelMemo& memo, const float (&shown_values)[3],
               Format format) {
  engine::GameObject* object = label.get();
  if (!object) return;
  auto* shown = object->get_component<engine::Text>();
  if (!shown) return;
  if (memo.label == shown && std::memcmp(memo.values, shown_values, sizeof memo.values) == 0 &&
      shown->text == memo.text)
    return;
  shown->text = format();
  memo.label = shown;
  std::memcpy(memo.values, shown_values, sizeof memo.values);
  memo.text = shown->text;
}

}  // namespace

std::string format_touch_point(glm::vec2 point) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f)", point.x, point.y);
  return buffer;
}

std::string format_general(float value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.7g", value);
  return buffer;
}

void touchmanager::fixed_update() {
  engine::TouchInput& input = scene().input();
  if (input.touch_count() == 0) return;
  const engine::Touch& touch = input.touch(0);
  engine::GameObject* duck = player.get();

  const bool other_finger = steering_finger_ >= 0 && touch.index != steering_finger_;
  // The finger left behind was still down (not lifted, not cancelled): its offset is the base.
  if (other_finger && steering_finger_down_) oldxdiff = x_axis_difference;
  steering_finger_ = touch.index;
  steering_finger_down_ =
      touch.phase != engine::TouchPhase::ended && touch.phase != engine::TouchPhase::canceled;
  // Where the new first finger was in the step before (it became the first touch there), so a
  // move it makes in this frame still counts; where it is now if it was not down then.
  glm::vec2 new_finger_point = touch.position;
  for (const engine::Touch& before : last_step_touches_)
    if (before.index == touch.index && before.phase != engine::TouchPhase::ended &&
        before.phase != engine::TouchPhase::canceled)
      new_finger_point = before.position;
  last_step_touches_ = input.touches();

  if (touch.phase == engine::TouchPhase::began) {
    touchrefpoint = touch.position;
  } else if (other_finger) {
    touchrefpoint = new_finger_point;
  }
  if (touch.phase == engine::TouchPhase::began || other_finger) {
    if (tutorialmode) {
      if (duck)
        if (auto* swimmer = duck->get_component<game::player>()) swimmer->set_enabled(true);
      if (engine::GameObject* cursor = tutorial_handcursor.get()) cursor->set_active(false);
    }
  }

  const engine::TouchPhase phase = touch.phase;
  const glm::vec2 position = touch.position;
  set_label(textlogger_current, current_memo_, {position.x, position.y, static_cast<float>(phase)},
            [&] { return "touch pos:" + format_touch_point(position) + engine::touch_phase_name(phase); });
  set_label(textlogger_start, start_memo_, {touchrefpoint.x, touchrefpoint.y, 0.0f},
            [&] { return "touch started" + format_touch_point(touchrefpoint); });

  if (touch.phase == engine::TouchPhase::moved)
    x_axis_difference = std::clamp(oldxdiff + (touch.position.x - touchrefpoint.x), -600.0f, 600.0f);

  if (touchcontrolfield_width > 0.0f) {
    newy = std::clamp(x_axis_difference / touchcontrolfield_width * 75.0f, -75.0f, 75.0f);
    if (duck) {
      // The x and z angles take the quaternion's own x and z components, as the steering always
      // has: both are 0 while the duck turns only about +y, so this sets a pure heading.
      const glm::quat q = duck->transform().rotation();
      const glm::vec3 angles{q.x, newy, q.z};
      // The heading stays the same for most steps: its rotation is worked out only when it changes.
      if (std::memcmp(&angles, &heading_angles_, sizeof angles) != 0 || !heading_known_) {
        heading_rotation_ = engine::quat_from_euler(angles);
        heading_angles_ = angles;
        heading_known_ = true;
      }
      duck->transform().set_rotation(heading_rotation_);
    }
  } else {
    if (!std::exchange(width_reported_, true))
      spdlog::error("touchmanager: touchcontrolfield_width must be greater than 0; steering is off");
  }

  if (touch.phase == engine::TouchPhase::ended) {
    oldxdiff = x_axis_difference;
    if (tutorialmode)
      if (engine::GameObject* cursor = tutorial_handcursor.get()) cursor->set_active(true);
  }

  set_label(textlogger_dif, dif_memo_, {x_axis_difference, 0.0f, 0.0f},
            [&] { return "x axis difference:" + format_general(x_axis_difference); });
}

void touchmanager::visit_fields(engine::FieldVisitor& v) {
  v.field("textlogger_current", textlogger_current);
  v.field("textlogger_start", textlogger_start);
  v.field("textlogger_dif", textlogger_dif);
  v.field("touchrefpoint", touchrefpoint);
  v.field("x_axis_difference", x_axis_difference);
  v.field("oldxdiff", oldxdiff);
  v.field("player", player);
  v.field("touchcontrolfield_width", touchcontrolfield_width);
  v.field("tutorialmode", tutorialmode);
  v.field("tutorial_handcursor", tutorial_handcursor);
}

}  // namespace game
