// The single scene: owns every object (world objects and loaded templates), the per-scene
// subsystems (clock, touches, scheduler, main-thread tasks, debug log, random source, services,
// and the frame systems of the layers above: UI, renderer, physics) and runs the frame. See frame_loop.cpp
// for the order of one frame.
#pragma once

#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/debug_log.h"
#include "engine/core/frame_system.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/object_ref.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/type_slot.h"
#include "engine/input/touch_input.h"

namespace engine {

class Scene {
 public:
  explicit Scene(uint64_t random_seed = 1);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // ---- Objects -------------------------------------------------------------------------------
  // A new empty object at the origin, under `parent` when given. It is part of the world at once.
  ObjectRef create_object(std::string name, ObjectRef parent = {});
  // A new empty template object (outside the world), for scene loading and tests.
  ObjectRef create_template(std::string name, ObjectRef parent = {});

  // Copies the whole object tree of `original` (a template or a world object) into the world
  // at the given world position and rotation, under `parent` when given (keeping that world
  // placement). References from the copied components that point inside the original tree
  // are remapped to the copies; others stay. The copies start at a later frame step 3.
  ObjectRef instantiate(ObjectRef original, glm::vec3 position, glm::quat rotation, ObjectRef parent = {});
  // Same, keeping the original's own position and rotation.
  ObjectRef instantiate(ObjectRef original, ObjectRef parent = {});

  // Marks the object and its children for destruction at the end of the frame (step 7).
  // Handles keep resolving until then; afterwards they read as empty. Safe from any hook.
  void destroy(ObjectRef object);
  // Destroys at once: only between frames (scene loading, tests, shutdown).
  void destroy_immediately(ObjectRef object);

  GameObject* resolve(const ObjectRef& ref) const;
  // The first world object with this name, in creation order.
  ObjectRef find(std::string_view name) const;
  // World objects with no parent, in creation order.
  std::vector<ObjectRef> root_objects() const;
  // Templates with no parent, in creation order.
  std::vector<ObjectRef> root_templates() const;
  size_t object_count() const { return live_objects_; }

  // ---- Subsystems ----------------------------------------------------------------------------
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  TouchInput& input() { return input_; }
  Scheduler& scheduler() { return scheduler_; }
  MainThreadQueue& tasks() { return tasks_; }
  DebugLog& log() { return log_; }
  const DebugLog& log() const { return log_; }
  Random& random() { return random_; }
  Services& services() { return services_; }

  // Per-scene state of an engine subsystem outside core (the material library, the UI's
  // screen), made on first use and owned by the scene.
  template <class T>
  T& extension() {
    const size_t index = type_slot<T>();
    if (index >= extensions_.size()) extensions_.resize(index + 1);
    auto& slot = extensions_[index];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // Frame systems run in the order added. The scene owns them.
  template <class T>
  T& add_system(std::unique_ptr<T> system) {
    T& stored = *system;
    systems_.push_back(std::move(system));
    return stored;
  }
  template <class T>
  T* system() const {
    for (auto& system : systems_)
      if (auto* typed = dynamic_cast<T*>(system.get())) return typed;
    return nullptr;
  }

  // The scene's one frame system of type T that components reach from their hooks (the physics
  // world, through PhysicsWorld::of), made as T(scene) on first use. It takes part in the frame
  // after the systems added with add_system, and lives until every object is gone, so that
  // components can still detach from it in their on_destroy.
  template <class T>
  T& component_system() {
    const size_t index = type_slot<T>();
    if (index < component_systems_by_type_.size() && component_systems_by_type_[index])
      return *static_cast<T*>(component_systems_by_type_[index]);
    auto made = std::make_unique<T>(*this);
    T& stored = *made;
    if (index >= component_systems_by_type_.size()) component_systems_by_type_.resize(index + 1, nullptr);
    component_systems_by_type_[index] = &stored;
    component_systems_.push_back(std::move(made));
    return stored;
  }

  // ---- Frame ---------------------------------------------------------------------------------
  // Runs one frame with the given real delta (capped at Clock::kMaxFrameDelta); `draw` runs
  // the drawing stage (false headless).
  void run_frame(float real_delta, bool draw = false);
  // Runs n headless frames of exactly 1/45 s.
  void run_headless_frames(int n);

  // Called once per component in start order, for tests of ordering.
  std::function<void(Component&)> on_start_for_testing;

  // ---- Engine internals ----------------------------------------------------------------------
  void component_enabled_changed(Component& component);
  void object_activity_changed(GameObject& object);
  void register_component(Component& component);
  std::vector<Component*>& trigger_listeners() { return trigger_components_; }
  uint64_t next_creation_order() { return ++creation_counter_; }

 private:
  struct Slot {
    std::unique_ptr<GameObject> object;
    uint32_t generation = 1;
  };
  ObjectRef allocate(std::string name, bool is_template, ObjectRef parent);
  void run_pending_starts();
  // Started, enabled and its object active: Component::is_active_and_enabled for a world
  // component (those in the hook lists), inline since the frame walks ask it of every one.
  static bool runs_hooks(const Component& component) {
    return component.started_ && component.enabled_ && !component.destroyed_ &&
           component.object_->active_in_hierarchy_;
  }
  void run_fixed_step();
  void run_frame_hooks();
  void run_destroys();
  template <class Stage>
  void run_system_stage(Stage stage);
  void collect_subtree(GameObject& root, std::vector<GameObject*>& out);
  void release(GameObject& object);
  void sweep_dead_components();

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_slots_;
  size_t live_objects_ = 0;
  std::vector<ObjectRef> creation_order_;  // objects in creation order; stale handles are skipped
  uint64_t creation_counter_ = 0;

  std::vector<Component*> pending_start_;  // added since the last step 3, in creation order
  // Not started at an earlier step 3 as they were disabled or inactive, in the order they came.
  std::vector<Component*> waiting_start_;
  bool waiting_may_start_ = false;  // a component that has not started changed its activity
  std::vector<Component*> start_batch_;
  std::vector<Component*> update_components_;
  std::vector<Component*> fixed_update_components_;
  std::vector<Component*> trigger_components_;
  std::vector<ObjectRef> pending_destroy_;
  bool dead_components_ = false;

  Clock clock_;
  TouchInput input_;
  Scheduler scheduler_{clock_};
  MainThreadQueue tasks_;
  DebugLog log_;
  Random random_;
  Services services_;
  std::vector<std::unique_ptr<FrameSystem>> systems_;
  // Frame systems for components, in the order made; walked by index, since one can be made
  // from a hook while a stage runs.
  std::vector<std::unique_ptr<FrameSystem>> component_systems_;
  std::vector<FrameSystem*> component_systems_by_type_;  // by type_slot<T>()
  std::vector<std::shared_ptr<void>> extensions_;        // by type_slot<T>()
};

}  // namespace engine
