// SDL2 window, GL ES 3.0 context, offscreen framebuffers, event translation and frame pacing.
// Sections: [open] window and context; [framebuffers]; [frame] pacing and presenting;
// [events] touches, text, wheel, pause; [screenshot].
#include "engine/render/window.h"

#include <SDL.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "engine/core/scene.h"
#include "engine/input/text_input.h"
#include "engine/input/wheel_input.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {
constexpr int64_t kMouseSource = -1;
constexpr double kNominalFrameSeconds = 1.0 / 60.0;
}  // namespace

// ---- [open] -----------------------------------------------------------------------------------

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
  // Touches come from finger events and the mouse from mouse events, each once: SDL must not
  // make mouse events out of touches or touches out of the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The scene is drawn offscreen; the window's own buffer only receives the finished picture.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     std::max(1, options.width), std::max(1, options.height), flags);
  if (!window->window_) {
    *error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;
  }
  window->context_ = SDL_GL_CreateContext(window->window_);
  if (!window->context_) {
    *error = std::string("OpenGL ES 3.0 context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(window->window_, window->context_);
  spdlog::info("window: {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  window->samples_ = std::clamp(options.msaa_samples, 0, static_cast<int>(max_samples));
  if (window->samples_ == 1) window->samples_ = 0;
  // Text input is on by default on desktops; it follows the focused input field instead.
  SDL_StopTextInput();
  window->refresh_size(nullptr);
  if (!window->create_framebuffers(error)) return nullptr;
  return window;
}

Window::~Window() {
  if (context_) {
    SDL_GL_MakeCurrent(window_, context_);
    destroy_framebuffers();
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
  // SDL's video subsystem stays up for the rest of the process: quitting it unloads the GL
  // driver, which leaves the driver's own allocations behind as leaks nobody can name, and a
  // later window (tests open several) would pay for loading it again.
}

void Window::install(Scene& scene) {
  scene.add_system(std::make_unique<Renderer>(scene));
  scene.input().set_screen_size(glm::vec2(drawable_size_));
  last_counter_ = 0;
}

// ---- [framebuffers] ---------------------------------------------------------------------------

bool Window::create_framebuffers(std::string* error) {
  const glm::ivec2 size = glm::max(drawable_size_, glm::ivec2(1));
  glGenFramebuffers(1, &resolved_framebuffer_);
  glGenRenderbuffers(1, &resolved_color_);
  glBindRenderbuffer(GL_RENDERBUFFER, resolved_color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
  glBindFramebuffer(GL_FRAMEBUFFER, resolved_framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolved_color_);
  if (samples_ > 0) {
    glGenFramebuffers(1, &draw_framebuffer_);
    glGenRenderbuffers(1, &draw_color_);
    glBindRenderbuffer(GL_RENDERBUFFER, draw_color_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, draw_color_);
  } else {
    draw_framebuffer_ = resolved_framebuffer_;
  }
  glGenRenderbuffers(1, &draw_depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, draw_depth_);
  if (samples_ > 0)
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, size.x, size.y);
  else
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, draw_depth_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    *error = "offscreen framebuffer incomplete (status " + std::to_string(status) + ")";
    return false;
  }
  has_frame_ = false;
  return true;
}

void Window::destroy_framebuffers() {
  if (draw_framebuffer_ && draw_framebuffer_ != resolved_framebuffer_)
    glDeleteFramebuffers(1, &draw_framebuffer_);
  if (resolved_framebuffer_) glDeleteFramebuffers(1, &resolved_framebuffer_);
  for (GLuint* buffer : {&draw_color_, &draw_depth_, &resolved_color_})
    if (*buffer) glDeleteRenderbuffers(1, buffer);
  draw_framebuffer_ = resolved_framebuffer_ = draw_color_ = draw_depth_ = resolved_color_ = 0;
}

void Window::refresh_size(Scene* scene) {
  glm::ivec2 drawable, window;
  SDL_GL_GetDrawableSize(window_, &drawable.x, &drawable.y);
  SDL_GetWindowSize(window_, &window.x, &window.y);
  drawable = glm::max(drawable, glm::ivec2(1));
  window_size_ = glm::max(window, glm::ivec2(1));
  if (drawable == drawable_size_) return;
  drawable_size_ = drawable;
  if (resolved_framebuffer_) {
    destroy_framebuffers();
    std::string error;
    if (!create_framebuffers(&error)) spdlog::error("window resize: {}", error);
  }
  if (scene) scene->input().set_screen_size(glm::vec2(drawable_size_));
}

// ---- [frame] ----------------------------------------------------------------------------------

void Window::apply_swap_interval(int vsync_count) {
  const int wanted = std::max(0, vsync_count);
  if (wanted == requested_vsync_) return;
  requested_vsync_ = wanted;
  swap_interval_ = wanted;
  if (SDL_GL_SetSwapInterval(wanted) != 0 && wanted > 0) {
    spdlog::warn("window: vsync {} not available ({}), pacing by the target frame rate", wanted,
                 SDL_GetError());
    swap_interval_ = 0;
  }
}

bool Window::run_frame(Scene& scene) {
  SDL_GL_MakeCurrent(window_, context_);
  SDL_Event event;
  while (!quit_ && SDL_PollEvent(&event)) handle_event(scene, event);
  while (!quit_ && paused_) {
    // No frames while minimised or in the background: sleep until something happens.
    if (SDL_WaitEventTimeout(&event, 100)) {
      handle_event(scene, event);
      while (!quit_ && SDL_PollEvent(&event)) handle_event(scene, event);
    } else {
      return !quit_;
    }
  }
  if (quit_) return false;

  const bool wants_text = scene.extension<TextInput>().wants_text();
  if (wants_text != text_input_on_) {
    text_input_on_ = wants_text;
    wants_text ? SDL_StartTextInput() : SDL_StopTextInput();
  }

  apply_swap_interval(scene.clock().vsync_count());
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  uint64_t now = SDL_GetPerformanceCounter();
  const int target = scene.clock().target_frame_rate();
  double delta = last_counter_ == 0
                     ? (target > 0 ? 1.0 / target : kNominalFrameSeconds)
                     : static_cast<double>(now - last_counter_) / static_cast<double>(frequency);
  last_counter_ = now;

  glBindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer_);
  scene.run_frame(static_cast<float>(delta), true);

  // Pacing: with vsync the swap waits; without it, a limiter holds the target frame rate. The
  // finished frame waits for its turn before it is shown, so frames reach the screen evenly
  // however long each one took to draw.
  if (swap_interval_ == 0 && target > 0) {
    const uint64_t period = frequency / static_cast<uint64_t>(target);
    glFinish();  // the drawing itself, not only its queueing, happens before the wait
    now = SDL_GetPerformanceCounter();
    if (next_deadline_ != 0 && now < next_deadline_) {
      std::this_thread::sleep_for(
          std::chrono::nanoseconds((next_deadline_ - now) * 1'000'000'000ull / frequency));
      now = SDL_GetPerformanceCounter();
    }
    // Keep the schedule when slightly late; start afresh after a long stall instead of racing.
    next_deadline_ =
        (next_deadline_ == 0 || now > next_deadline_ + period) ? now + period : next_deadline_ + period;
  } else {
    next_deadline_ = 0;
  }
  present();
  return !quit_;
}

void Window::present() {
  const glm::ivec2 s = drawable_size_;
  if (draw_framebuffer_ != resolved_framebuffer_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_framebuffer_);
    glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  SDL_GL_SwapWindow(window_);
  has_frame_ = true;
}

// ---- [events] ---------------------------------------------------------------------------------

glm::vec2 Window::to_screen(float window_x, float window_y) const {
  // Window coordinates are points from the top left; touches are drawable pixels from the bottom left.
  const glm::vec2 scale = glm::vec2(drawable_size_) / glm::vec2(window_size_);
  return {window_x * scale.x, (static_cast<float>(window_size_.y) - window_y) * scale.y};
}

int Window::touch_index_for(int64_t source) {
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

void Window::cancel_touches(Scene& scene) {
  for (auto& [source, index] : touch_of_source_) scene.input().cancel(index, last_position_[source]);
  touch_of_source_.clear();
  last_position_.clear();
  mouse_down_ = false;
}

void Window::set_paused(Scene& scene, bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    cancel_touches(scene);
    spdlog::info("window: paused");
  } else {
    // The time spent away does not count: the next frame has a nominal delta.
    last_counter_ = 0;
    next_deadline_ = 0;
    spdlog::info("window: resumed");
  }
}

void Window::handle_event(Scene& scene, const SDL_Event& event) {
  TouchInput& input = scene.input();
  auto finger_position = [&](const SDL_TouchFingerEvent& finger) {
    return glm::vec2(finger.x * static_cast<float>(drawable_size_.x),
                     (1.0f - finger.y) * static_cast<float>(drawable_size_.y));
  };
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      set_paused(scene, true);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      set_paused(scene, false);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
          set_paused(scene, true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          set_paused(scene, false);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          refresh_size(&scene);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          cancel_touches(scene);  // the release would never reach us
          break;
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && !mouse_down_) {
        mouse_down_ = true;
        const glm::vec2 p = to_screen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        last_position_[kMouseSource] = p;
        input.press(touch_index_for(kMouseSource), p);
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouse_down_ && event.motion.which != SDL_TOUCH_MOUSEID) {
        const glm::vec2 p = to_screen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        last_position_[kMouseSource] = p;
        input.move(touch_index_for(kMouseSource), p);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && mouse_down_) {
        mouse_down_ = false;
        const glm::vec2 p = to_screen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        input.release(touch_index_for(kMouseSource), p);
        touch_of_source_.erase(kMouseSource);
        last_position_.erase(kMouseSource);
      }
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      scene.extension<WheelInput>().scroll(to_screen(static_cast<float>(x), static_cast<float>(y)),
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
      scene.extension<TextInput>().append(event.text.text);
      break;
    case SDL_KEYDOWN: {
      TextInput& text = scene.extension<TextInput>();
      const SDL_Keycode key = event.key.keysym.sym;
      const bool command = (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
      if (!text.wants_text()) break;
      if (key == SDLK_BACKSPACE) {
        text.backspace();
      } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        text.submit();
      } else if (key == SDLK_v && command && SDL_HasClipboardText()) {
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

// ---- [screenshot] -----------------------------------------------------------------------------

RgbaImage Window::read_pixels() {
  SDL_GL_MakeCurrent(window_, context_);
  RgbaImage image(drawable_size_.x, drawable_size_.y);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // The picture is opaque whatever alpha the blending left behind.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

bool Window::save_screenshot(const std::filesystem::path& png, std::string* error) {
  if (!has_frame_) {
    *error = "no frame has been drawn yet";
    return false;
  }
  const RgbaImage image = read_pixels();
  // PNG rows run top-down.
  const size_t row = static_cast<size_t>(image.width) * 4;
  std::vector<uint8_t> flipped(image.rgba.size());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * row],
                &image.rgba[static_cast<size_t>(image.height - 1 - y) * row], row);
  // Write beside the target and rename, so a failed write never leaves a partial file.
  std::filesystem::path temporary = png;
  temporary += ".partial";
  if (!stbi_write_png(temporary.c_str(), image.width, image.height, 4, flipped.data(),
                      static_cast<int>(row))) {
    *error = "cannot write " + png.string();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  std::error_code failure;
  std::filesystem::rename(temporary, png, failure);
  if (failure) {
    *error = "cannot write " + png.string() + ": " + failure.message();
    std::filesystem::remove(temporary, failure);
    return false;
  }
  return true;
}

}  // namespace engine
