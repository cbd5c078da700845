// The event source on SDL2: mouse and fingers become touches (y up, drawable pixels), text-input
// events, Backspace, Enter and paste become typed text, the wheel goes to the scroll views, Escape
// and the phone's back button are the back key, and the pointer and F1 go to the inspector.
// Quitting, minimising and the app lifecycle events pause and resume. SDL serves the desktop,
// Android (SDL's activity) and the browser (Emscripten's SDL port) alike; the places where a
// platform's events differ are marked in the .cpp.
#pragma once

#include <glm/vec2.hpp>
#include <map>

#include "engine/input/event_source.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class SdlEventSource : public EventSource {
 public:
  // Events of `window` (its size maps window points to drawable pixels). Turns text input off
  // until a field wants it.
  explicit SdlEventSource(SDL_Window* window);

  PollReport poll(const InputTargets& targets, int wait_ms = 0) override;
  bool quit_requested() const override { return quit_; }
  bool paused() const override { return paused_; }
  void set_text_input(bool on) override;

  // Handles one SDL event as poll would; what it reports comes with the next poll (tests feed
  // synthetic events through this).
  void handle(const SDL_Event& event, const InputTargets& targets);

 private:
  void refresh_size();
  void set_paused(bool paused, const InputTargets& targets);
  void cancel_touches(TouchInput& touches);
  glm::vec2 to_screen(float window_x, float window_y) const;
  int touch_index_for(int64_t source);

  SDL_Window* window_;
  glm::ivec2 drawable_size_{1};
  glm::ivec2 window_size_{1};
  PollReport report_;
  bool quit_ = false;
  bool paused_ = false;
  bool mouse_down_ = false;
  bool text_input_on_ = false;
  std::map<int64_t, int> touch_of_source_;  // mouse (-1) and SDL finger ids -> touch index
  std::map<int64_t, glm::vec2> last_position_;
};

}  // namespace engine
