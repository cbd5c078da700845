// A subsystem that takes part in the frame beyond the component hooks: the UI (hit-testing in
// step 1, layout in step 8), the renderer (drawing in step 8, skipped headless) and the physics
// world (its step and trigger entries in every fixed step of step 4).
#pragma once

namespace engine {

class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  // Step 1, after the touches of the frame are known: hit-testing, button operations.
  virtual void input_stage() {}
  // Step 4, in every fixed step after the physics-step hooks: the physics step, then its
  // trigger-entry hooks.
  virtual void fixed_step_stage(float /*fixed_delta*/) {}
  // Step 8: layout.
  virtual void layout_stage() {}
  // Step 8, after layout: drawing. Not called headless.
  virtual void draw_stage() {}
  // Step 8, after every system's draw_stage: passes drawn over the UI (a 3D model shown on a UI
  // screen). Not called headless.
  virtual void late_draw_stage() {}
};

}  // namespace engine
