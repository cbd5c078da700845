// What the ducks themselves show: a knock squashes the mother duck and wobbles her; a duckling
// that joins pops (a scale bounce with a little hop) and leaves a ring on the water; a lasting
// trap throws up a splash of droplets and a wide ring around her. Poses go to the models (the
// children), particles are mesh-only copies of the droplet and ripple templates; all of it runs
// on game time (still while paused) and is gone within a second.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object_ref.h"
#include "gameplay/feedback_events.h"
#include "gameplay/mesh_particles.h"
#include "gameplay/model_pose.h"

namespace game {

class duckfeedback : public FeedbackEffect {
 public:
  engine::ObjectRef droplet;     // template of a splash droplet (meshes only)
  engine::ObjectRef ripple;      // template of a ring on the water (a flat mesh, meshes only)
  float water_height = 0.47f;    // where rings lie and droplets sink
  float squash_seconds = 0.55f;  // a knock's squash and wobble
  float pop_seconds = 0.45f;     // a duckling's pop
  int32_t splash_droplets = 28;

  void on_feedback(const FeedbackEvent& event) override;
  void update() override;
  void on_destroy() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The model's scale, roll and yaw (degrees) and lift `seconds` into a knock's squash, and into
  // a pop; both are at rest (scale 1, the rest 0) from their end on.
  struct Pose {
    glm::vec3 scale{1.0f};
    float roll = 0.0f;
    float yaw = 0.0f;
    float lift = 0.0f;
  };
  Pose squash_at(float seconds) const;
  Pose pop_at(float seconds) const;

  // Animations and particles under way (for tests: all end).
  size_t playing() const { return bodies_.size() + particles_.size(); }

 private:
  enum class Motion { squash, pop };
  struct Body {
    engine::ObjectRef object;
    Motion motion;
    ModelPose pose;
    float elapsed = 0.0f;
  };
  void play(const engine::ObjectRef& object, Motion motion);
  void ring(glm::vec3 where, float from, float to, float seconds, float alpha);
  void splash(glm::vec3 where);
  float random(float low, float high);

  std::vector<Body> bodies_;
  MeshParticles particles_;
  uint32_t random_state_ = 0x9e3779b9u;  // the effects' own: the scene's random source is the game's
};

}  // namespace game
