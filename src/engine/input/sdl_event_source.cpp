// SDL2 events into the scene's input. One source serves every platform SDL runs on today; the
// places where an Android or a browser source would differ carry a "Platforms:" note:
//  - Android: the activity's lifecycle arrives as SDL_APP_* events (pause and resume); the
//    on-screen keyboard follows set_text_input().
//  - Browser: a hidden tab should pause like a minimised window, and pasted text comes with the
//    page's paste event (a page may read the clipboard only then).
// A platform whose events SDL does not deliver gets an EventSource of its own beside this one.
#include "engine/input/sdl_event_source.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <glm/common.hpp>
#include <utility>

namespace engine {

namespace {
constexpr int64_t kMouseSource = -1;
}  // namespace

SdlEventSource::SdlEventSource(SDL_Window* window) : window_(window) {
  // Touches come from finger events and the mouse from mouse events, each once: SDL must not
  // make mouse events out of touches or touches out of the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Text input is on by default on desktops; it follows the focused input field instead.
  SDL_StopTextInput();
  refresh_size();
}

PollReport SdlEventSource::poll(const InputTargets& targets, int wait_ms) {
  SDL_Event event;
  if (!quit_ && wait_ms > 0 && SDL_WaitEventTimeout(&event, wait_ms)) handle(event, targets);
  while (!quit_ && SDL_PollEvent(&event)) handle(event, targets);
  return std::exchange(report_, PollReport{});
}

void SdlEventSource::set_text_input(bool on) {
  if (on == text_input_on_) return;
  text_input_on_ = on;
  on ? SDL_StartTextInput() : SDL_StopTextInput();
}

void SdlEventSource::refresh_size() {
  glm::ivec2 drawable{1}, window{1};
  if (window_) {
    SDL_GL_GetDrawableSize(window_, &drawable.x, &drawable.y);
    SDL_GetWindowSize(window_, &window.x, &window.y);
  }
  drawable_size_ = glm::max(drawable, glm::ivec2(1));
  window_size_ = glm::max(window, glm::ivec2(1));
}

glm::vec2 SdlEventSource::to_screen(float window_x, float window_y) const {
  // Window coordinates are points from the top left; touches are drawable pixels from the bottom left.
  const glm::vec2 scale = glm::vec2(drawable_size_) / glm::vec2(window_size_);
  return {window_x * scale.x, (static_cast<float>(window_size_.y) - window_y) * scale.y};
}

int SdlEventSource::touch_index_for(int64_t source) {
  if (auto it = touch_of_source_.find(source); it != touch_of_source_.end()) return it->second;
  int index = 0;
  for (bool taken = true; taken; ++index) {
    taken = false;
    for (auto& [other, used] : touch_of_source_)
      if (used == index) taken = true;
    if (!taken) break;
  }
  touch_of_source_[source] = index;
  return index;
}

void SdlEventSource::cancel_touches(TouchInput& touches) {
  for (auto& [source, index] : touch_of_source_) touches.cancel(index, last_position_[source]);
  touch_of_source_.clear();
  last_position_.clear();
  mouse_down_ = false;
}

void SdlEventSource::set_paused(bool paused, const InputTargets& targets) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    report_.interrupted = true;
    cancel_touches(targets.touches);
    spdlog::info("window: paused");
  } else {
    report_.resumed = true;
    spdlog::info("window: resumed");
  }
}

void SdlEventSource::handle(const SDL_Event& event, const InputTargets& targets) {
  report_.had_events = true;
  TouchInput& input = targets.touches;
  auto finger_position = [&](const SDL_TouchFingerEvent& finger) {
    return glm::vec2(finger.x * static_cast<float>(drawable_size_.x),
                     (1.0f - finger.y) * static_cast<float>(drawable_size_.y));
  };
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    // Platforms: the lifecycle of Android's activity. Desktops pause through the window events
    // below; in a browser SDL reports the page's visibility as the window hidden or shown.
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      set_paused(true, targets);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      set_paused(false, targets);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          set_paused(true, targets);
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          set_paused(false, targets);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          refresh_size();
          report_.resized = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          report_.interrupted = true;
          cancel_touches(input);  // the release would never reach us
          break;
        case SDL_WINDOWEVENT_LEAVE:
          targets.debug.set_pointer(std::nullopt);
          break;
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
        const glm::vec2 p = to_screen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        targets.debug.set_pointer(p);
        targets.debug.set_button_down(true);
        if (!mouse_down_) {
          mouse_down_ = true;
          last_position_[kMouseSource] = p;
          input.press(touch_index_for(kMouseSource), p);
        }
      }
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which != SDL_TOUCH_MOUSEID) {
        const glm::vec2 p = to_screen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        targets.debug.set_pointer(p);
        if (mouse_down_) {
          last_position_[kMouseSource] = p;
          input.move(touch_index_for(kMouseSource), p);
        }
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) {
        const glm::vec2 p = to_screen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.button.which != SDL_TOUCH_MOUSEID) {
          targets.debug.set_pointer(p);
          targets.debug.set_button_down(false);
        }
        if (mouse_down_) {
          mouse_down_ = false;
          input.release(touch_index_for(kMouseSource), p);
          touch_of_source_.erase(kMouseSource);
          last_position_.erase(kMouseSource);
        }
      }
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      targets.wheel.scroll(to_screen(static_cast<float>(x), static_cast<float>(y)),
                           glm::vec2(event.wheel.preciseX, event.wheel.preciseY) * flip);
      break;
    }
    case SDL_FINGERDOWN: {
      const int64_t source = static_cast<int64_t>(event.tfinger.fingerId);
      if (source < 0 || touch_of_source_.count(source)) break;
      const glm::vec2 p = finger_position(event.tfinger);
      last_position_[source] = p;
      input.press(touch_index_for(source), p);
      break;
    }
    case SDL_FINGERMOTION: {
      const int64_t source = static_cast<int64_t>(event.tfinger.fingerId);
      if (!touch_of_source_.count(source)) break;
      const glm::vec2 p = finger_position(event.tfinger);
      last_position_[source] = p;
      input.move(touch_of_source_[source], p);
      break;
    }
    case SDL_FINGERUP: {
      const int64_t source = static_cast<int64_t>(event.tfinger.fingerId);
      if (!touch_of_source_.count(source)) break;
      input.release(touch_of_source_[source], finger_position(event.tfinger));
      touch_of_source_.erase(source);
      last_position_.erase(source);
      break;
    }
    case SDL_TEXTINPUT:
      targets.text.append(event.text.text);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_F1 && !event.key.repeat) targets.debug.press_inspector_key();
      // Platforms: Android's back button arrives as SDLK_AC_BACK; desktops use Escape for it.
      if ((key == SDLK_AC_BACK || key == SDLK_ESCAPE) && !event.key.repeat) targets.keys.press_back();
      TextInput& text = targets.text;
      const bool command = (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
      if (!text.wants_text()) break;
      if (key == SDLK_BACKSPACE) {
        text.backspace();
      } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        text.submit();
      } else if (key == SDLK_v && command && SDL_HasClipboardText()) {
        // Platforms: a browser source would take pasted text from the page's paste event.
        char* clip = SDL_GetClipboardText();
        if (clip) {
          text.append(clip);
          SDL_free(clip);
        }
      }
      break;
    }
  }
}

}  // namespace engine
