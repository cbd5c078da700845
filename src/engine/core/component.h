// Base class of every component, built-in (physics, render, UI) or the game's own.
//
// Hooks and when they run (see frame_loop.h for the whole frame):
//  - start():            once in the component's life, at the first frame step 3 at which it is
//                        enabled and its object active; never inside the call that created it, so
//                        the creator can set fields first. No other hook runs before it.
//  - fixed_update():     every physics step (step 4), before the physics world steps.
//  - on_trigger_enter(): after a physics step, once per new overlap with a trigger volume.
//  - update():           every frame (step 5).
//  - on_destroy():       when the object is destroyed at the end of the frame (step 7).
// Hooks run only while the component is enabled and its object active. Any hook may create,
// destroy, activate or schedule: destruction is deferred to the end of the frame, and objects
// created during a frame start at step 3 of a later frame.
#pragma once

#include <string>

#include "engine/core/field_visitor.h"

namespace engine {

class Collider;
class GameObject;
class Scene;
class Transform;
struct ComponentType;

class Component {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void start() {}
  virtual void update() {}
  virtual void fixed_update() {}
  virtual void on_trigger_enter(Collider& /*other*/) {}
  virtual void on_destroy() {}

  // Engine-internal: called once after the component's fields have been set by a scene load or
  // a template copy, before any start. Built-in components attach to their subsystem here.
  virtual void on_created() {}
  // Engine-internal: called when enabled() or the object's activity in the hierarchy changes.
  virtual void on_active_changed() {}

  // Public fields, declared once per type.
  virtual void visit_fields(FieldVisitor& /*visitor*/) {}

  GameObject& object() const { return *object_; }
  Transform& transform() const;
  Scene& scene() const;
  const ComponentType& type() const { return *type_; }

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Enabled, and its object active through all its parents.
  bool is_active_and_enabled() const;
  bool started() const { return started_; }

 private:
  friend class Scene;
  friend class GameObject;
  friend class SceneBuilder;  // scene loading sets the enabled flag before on_created
  GameObject* object_ = nullptr;
  const ComponentType* type_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool destroyed_ = false;
  uint64_t creation_order_ = 0;
};

}  // namespace engine
