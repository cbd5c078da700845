// One frame, in this order (headless runs every step but the drawing):
//  1. input: touches of the frame; UI hit-testing and the operations of released buttons
//  2. tasks posted to the main thread (backend and ad callbacks), in posting order
//  3. pending start hooks
//  4. zero or more fixed steps: physics-step hooks, the physics step, trigger-entry hooks
//  5. frame hooks
//  6. scheduled calls that are due
//  7. destroys
//  8. UI layout, then drawing
// In a frame of paused game time (Clock) steps 4 and 6 run nothing, and the frame's touch phases
// reach the UI only: the physics steps after the pause never see what a finger did during it.
// Hook lists are walked by index up to the size they had when the walk began: components
// created by a hook join later walks, and destroyed ones leave at step 7. Frame systems run
// each stage in the order added, the component systems (the physics world) after the others.
#include <cmath>

#include "engine/core/scene.h"

namespace engine {

template <class Stage>
void Scene::run_system_stage(Stage stage) {
  for (auto& system : systems_) stage(*system);
  // By index to the current size: a system made by this very stage (the physics world, for a
  // collider a button's operation creates) takes part at once.
  for (size_t i = 0; i < component_systems_.size(); ++i) stage(*component_systems_[i]);
}

void Scene::run_frame(float real_delta, bool draw) {
  const int steps = clock_.begin_frame(real_delta);

  input_.begin_frame();
  run_system_stage([](FrameSystem& system) { system.input_stage(); });

  tasks_.drain();

  run_pending_starts();

  const bool paused = clock_.frame_paused();
  for (int i = 0; i < steps; ++i) run_fixed_step();
  if (paused)
    input_.hold_through_pause();
  else
    input_.end_fixed_steps(steps);

  run_frame_hooks();

  if (!paused) scheduler_.run_due();

  run_destroys();

  run_system_stage([](FrameSystem& system) { system.layout_stage(); });
  if (draw) {
    run_system_stage([](FrameSystem& system) { system.draw_stage(); });
    run_system_stage([](FrameSystem& system) { system.late_draw_stage(); });
  }
}

void Scene::run_headless_frames(int n) {
  for (int i = 0; i < n; ++i) run_frame(Clock::kHeadlessFrameDelta, false);
}

void Scene::run_pending_starts() {
  // Components that waited at an earlier step 3 are looked at again only once one of them may have
  // become startable (its flag or its object's activity changed); until then they all still wait.
  const bool recheck_waiting = waiting_may_start_ && !waiting_start_.empty();
  if (pending_start_.empty() && !recheck_waiting) return;
  waiting_may_start_ = false;
  std::vector<Component*>& batch = start_batch_;  // kept between frames, so a frame allocates nothing
  batch.clear();
  if (recheck_waiting) {
    // The waiting ones first, in the order they came, then the ones added since.
    batch.swap(waiting_start_);
    batch.insert(batch.end(), pending_start_.begin(), pending_start_.end());
    pending_start_.clear();
  } else {
    batch.swap(pending_start_);
  }
  for (Component* component : batch) {
    if (component->destroyed_ || component->started_) continue;
    if (!component->is_active_and_enabled()) {
      waiting_start_.push_back(component);  // starts once it is enabled and active
      continue;
    }
    component->started_ = true;
    if (on_start_for_testing) on_start_for_testing(*component);
    component->start();
  }
  batch.clear();
  // Components created by these start hooks are in pending_start_, after every waiting one.
}

void Scene::run_fixed_step() {
  clock_.count_fixed_step();
  const size_t count = fixed_update_components_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* component = fixed_update_components_[i];
    if (runs_hooks(*component)) component->fixed_update();
  }
  const float dt = clock_.fixed_delta_time();
  run_system_stage([dt](FrameSystem& system) { system.fixed_step_stage(dt); });
}

void Scene::run_frame_hooks() {
  const size_t count = update_components_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* component = update_components_[i];
    if (runs_hooks(*component)) component->update();
  }
}

}  // namespace engine
