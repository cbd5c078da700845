// One frame in a window: events, the pause, text entry following the focused field, the frame
// with real time, the frame limiter, presenting.
#include "engine/window_loop.h"

#include "engine/core/scene.h"
#include "engine/input/app_interruptions.h"
#include "engine/input/sdl_event_source.h"

namespace engine {

namespace {
// While paused, how long one call waits for events before it returns without a frame.
constexpr int kPausedWaitMs = 100;
}  // namespace

Result<std::unique_ptr<WindowLoop>> WindowLoop::open(const WindowOptions& options) {
  auto window = Window::open(options);
  if (!window) return window.error();
  // The platform's event source. SDL's serves the desktop, Android and the browser today; a
  // platform with a source of its own (sdl_event_source.cpp says where they would differ) makes
  // it here.
  auto events = std::make_unique<SdlEventSource>((*window)->sdl_window());
  return {std::make_unique<WindowLoop>(std::move(*window), std::move(events))};
}

WindowLoop::WindowLoop(std::unique_ptr<Window> window, std::unique_ptr<EventSource> events)
    : window_(std::move(window)), events_(std::move(events)) {}

void WindowLoop::install(Scene& scene) {
  window_->install(scene);
  pacer_.restart_delta();
}

InputTargets WindowLoop::input_targets(Scene& scene) {
  return InputTargets{scene.input(), scene.extension<TextInput>(), scene.extension<WheelInput>(),
                      scene.extension<DebugInput>(), scene.extension<KeyInput>()};
}

bool WindowLoop::take(const PollReport& report, Scene& scene) {
  if (report.resized && window_->refresh_size())
    scene.input().set_screen_size(glm::vec2(window_->drawable_size()));
  if (report.resumed) pacer_.restart();
  if (report.interrupted) scene.extension<AppInterruptions>().note();
  return report.had_events;
}

bool WindowLoop::run_frame(Scene& scene) {
  const InputTargets targets = input_targets(scene);
  take(events_->poll(targets), scene);
  if (host_paced_ && events_->paused()) return !events_->quit_requested();
  while (!events_->quit_requested() && events_->paused()) {
    // No frames while minimised or in the background: sleep until something happens.
    if (!take(events_->poll(targets, kPausedWaitMs), scene)) return !events_->quit_requested();
  }
  if (events_->quit_requested()) return false;

  events_->set_text_input(targets.text.wants_text());

  if (!host_paced_) window_->apply_swap_interval(scene.clock().vsync_count());
  const int target = scene.clock().target_frame_rate();
  const double real_delta = pacer_.begin_frame(target);
  const double delta = fixed_delta_ > 0.0 ? fixed_delta_ : real_delta;

  window_->begin_frame();
  scene.run_frame(static_cast<float>(delta), true);

  // With vsync the swap waits; without it, the pacer holds the target frame rate, once the
  // drawing itself (not only its queueing) is done.
  if (!host_paced_ && !window_->vsync_active() && target > 0) {
    window_->finish_drawing();
    pacer_.wait_for_slot(target);
  } else {
    pacer_.drop_schedule();
  }
  window_->present();
  return !events_->quit_requested();
}

}  // namespace engine
