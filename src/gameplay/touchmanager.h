// Touch steering: the mother duck's heading follows the total horizontal drag of the first finger,
// summed over all touches (absolute steering, not finger speed). Lifting the finger holds the
// heading; the next touch continues from it, and so does another finger that becomes the first
// (it gets a base point of its own). Runs in the physics step while its object is active.
// In the tutorial run the first touch also starts the duck and hides the hand cursor.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"
#include "engine/input/touch_input.h"

namespace game {

class touchmanager : public engine::Component {
 public:
  engine::ObjectRef textlogger_current;  // debug label: the current touch
  engine::ObjectRef textlogger_start;    // debug label: where the current touch began
  engine::ObjectRef textlogger_dif;      // debug label: the drag offset
  glm::vec2 touchrefpoint{0.0f};         // screen pixels where the current touch began
  float x_axis_difference = 0.0f;        // total horizontal drag, clamped to -600..600
  float oldxdiff = 0.0f;                 // the drag offset when the last touch ended normally
  engine::ObjectRef player;              // the mother duck
  float touchcontrolfield_width = 0.0f;  // drag that turns the duck by 75 degrees; must be > 0
  bool tutorialmode = false;
  engine::ObjectRef tutorial_handcursor;

  void fixed_update() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The steering angle (heading about +y in degrees, -75..75); not a scene field.
  float steering_angle() const { return newy; }

  // What a debug label was last set to show, and the text it was given for it.
  struct LabelMemo {
    const void* label = nullptr;
    float values[3] = {};
    std::string text;
  };

 private:
  float newy = 0.0f;
  bool width_reported_ = false;  // a zero width is reported once, not every step
  // The finger the last step steered by (-1 before the first), and whether it was still down.
  int steering_finger_ = -1;
  bool steering_finger_down_ = false;
  std::vector<engine::Touch> last_step_touches_;  // every finger as the last step saw it
  LabelMemo current_memo_, start_memo_, dif_memo_;
  // The last heading's Euler angles and their rotation.
  bool heading_known_ = false;
  glm::vec3 heading_angles_{0.0f};
  glm::quat heading_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

// "(x, y)" with one decimal each, as the debug labels show screen points.
std::string format_touch_point(glm::vec2 point);
// A float in general form with up to seven significant digits ("250", "-37.5").
std::string format_general(float value);

}  // namespace game
