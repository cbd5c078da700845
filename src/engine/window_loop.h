// Runs a scene's frames in a window: the platform's events from an event source, frame step 1
// to 8 with real time, drawing, pacing to the clock's target rate when vsync is off, and
// presenting. While the app is paused (minimised, in the background) no frame runs and the
// clock does not move. Each time the app loses the player's attention (focus lost, minimised,
// in the background) it counts in the scene's AppInterruptions, for the game to pause its run. The window,
// the event source and the frame pacer each keep to their own layer; this is where they meet.
#pragma once

#include <memory>

#include "engine/core/frame_pacer.h"
#include "engine/core/result.h"
#include "engine/input/event_source.h"
#include "engine/render/window.h"

namespace engine {

class Scene;

class WindowLoop {
 public:
  // Opens the window and the platform's event source for it.
  static Result<std::unique_ptr<WindowLoop>> open(const WindowOptions& options);
  WindowLoop(std::unique_ptr<Window> window, std::unique_ptr<EventSource> events);

  // Adds the renderer to the scene (install before the UI system, so the world is drawn first)
  // and sets the scene's screen size; the scene's first frame has a nominal delta.
  void install(Scene& scene);

  // Handles pending events and, unless paused, runs and presents one frame of real time. While
  // paused the call waits briefly for events and returns. False once the app is asked to close.
  bool run_frame(Scene& scene);
  bool paused() const { return events_->paused(); }
  // The host steps the loop at its own pace (a browser's animation frames): run_frame() then
  // never waits, neither for the frame limiter nor while paused, and leaves the swap interval
  // to the host.
  void let_host_pace() { host_paced_ = true; }
  // Every frame advances exactly `seconds` of game time whatever the wall clock says (a replay
  // in a window then plays as it does headless); 0 goes back to real time.
  void fix_frame_delta(double seconds) { fixed_delta_ = seconds; }

  Window& window() { return *window_; }
  EventSource& events() { return *events_; }
  // The scene's input queues, which the event source fills.
  static InputTargets input_targets(Scene& scene);

 private:
  // Takes in what a poll reported besides input; false when it delivered no event at all.
  bool take(const PollReport& report, Scene& scene);

  std::unique_ptr<Window> window_;
  std::unique_ptr<EventSource> events_;
  FramePacer pacer_;
  bool host_paced_ = false;
  double fixed_delta_ = 0.0;
};

}  // namespace engine
