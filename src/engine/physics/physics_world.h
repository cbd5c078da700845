// The scene's physics world on Bullet: rigid bodies, box and sphere colliders, trigger volumes.
// One per scene, made by the first PhysicsWorld::of(scene) (the first physics component) and
// owned by the scene as a component system, so it outlives every component attached to it.
//
// Per fixed step the frame loop runs its fixed-step stage, step() and then
// dispatch_trigger_entries():
//  - step(dt): transforms written by code since the last step are pushed to Bullet, the world
//    advances one step of dt, and bodies' new poses are written back to their transforms.
//  - dispatch_trigger_entries(): the overlapping pairs of every trigger volume are compared with
//    those of the step before; for each new pair in which at least one side has a rigid body,
//    the trigger-entry hook of the components on both objects runs with the other's collider.
// Disabled colliders and colliders of inactive objects overlap nothing, and a collider switched
// off by an entry hook overlaps nothing for the rest of that step's entries. Bodies never sleep.
// Fields (sizes, centres, is_trigger, mass, freezing) may change at any time and count from the
// next step. The colliders of an object with a Rigidbody are that body's shape; when all of them
// are triggers the body is a moving trigger, otherwise it is solid as a whole (its trigger parts
// still report entries). A disabled Rigidbody takes its body out of the world.
// Trigger hooks may create, destroy (deferred), activate or switch colliders: Bullet's world is
// only changed at the start of the next step.
#pragma once

#include <memory>

#include "engine/core/frame_system.h"

namespace engine {

class Scene;
class Collider;
class Rigidbody;

class PhysicsWorld : public FrameSystem {
 public:
  // The scene's physics world, made on first use.
  static PhysicsWorld& of(Scene& scene);

  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void step(float dt);
  void dispatch_trigger_entries();
  // Frame step 4, after the physics-step hooks: step(), then dispatch_trigger_entries().
  void fixed_step_stage(float fixed_delta) override;

  // Called by the physics components from their lifecycle hooks.
  void add_collider(Collider& collider);
  void remove_collider(Collider& collider);
  void add_body(Rigidbody& body);
  void remove_body(Rigidbody& body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
