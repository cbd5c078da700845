// The shake of the drawn view: a knock by a small trap shakes it briefly, a lasting trap harder.
// It moves only what the camera draws (engine::Camera's view_offset and view_roll); the camera
// object's transform, which the follow camera eases, is never written. The shake runs on game
// time, so it stands still while the game is paused, and ends exactly at rest.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/object_ref.h"
#include "gameplay/feedback_events.h"

namespace game {

class viewshake : public FeedbackEffect {
 public:
  engine::ObjectRef camera;     // the object whose Camera draws the world
  float knock_trauma = 0.55f;   // strength a knock raises the shake to (0..1)
  float lasting_trauma = 1.0f;  // the same for a lasting trap
  float recovery = 1.6f;        // strength lost per second
  float max_offset = 0.5f;      // world units of displacement at full strength
  float max_roll = 2.5f;        // degrees of roll at full strength

  void on_feedback(const FeedbackEvent& event) override;
  void update() override;
  void on_destroy() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The current strength (0 at rest).
  float trauma() const { return trauma_; }
  // The displacement `seconds` into a shake of strength `trauma`: x right and y up in world
  // units, z the roll in degrees. Zero at zero strength.
  glm::vec3 shake_at(float trauma, float seconds) const;

 private:
  void apply(glm::vec3 shake);
  float trauma_ = 0.0f;
  float elapsed_ = 0.0f;
};

}  // namespace game
