// SDL2 window, GL ES 3.0 context, offscreen framebuffers and presenting.
// Sections: [open] window and context; [framebuffers]; [frame] drawing and presenting;
// [screenshot].
#include "engine/render/window.h"

#include <SDL.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/core/scene.h"
#include "engine/render/environment.h"
#include "engine/render/renderer.h"

namespace engine {

// ---- [open] -----------------------------------------------------------------------------------

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return Error{std::string("SDL video: ") + SDL_GetError()};
  // Owned from here on, so every early error return below runs ~Window(), which copes with a
  // missing context or window. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<Window> window(new Window());
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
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
  if (!window->window_) return Error{std::string("SDL window: ") + SDL_GetError()};
  window->context_ = SDL_GL_CreateContext(window->window_);
  if (!window->context_) return Error{std::string("OpenGL ES 3.0 context: ") + SDL_GetError()};
  SDL_GL_MakeCurrent(window->window_, window->context_);
  spdlog::info("window: {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // A request above the driver's limit is lowered and a negative one becomes 0: with a limit of 4,
  // 8 gives 4 and -1 gives 0.
  window->samples_ = std::clamp(options.msaa_samples, 0, static_cast<int>(max_samples));
  // One sample is no multisampling, so it takes the path without a separate resolve framebuffer.
  if (window->samples_ == 1) window->samples_ = 0;
  // drawable_size_ starts at 0 and the measured size is at least 1, so this call stores the size.
  // It builds no framebuffers, because none exist yet to replace; create_framebuffers() needs the
  // stored size and so comes after.
  window->refresh_size();
  if (auto made = window->create_framebuffers(); !made) return made.error();
  if (!options.hidden) window->show_sky();
  return {std::move(window)};
}

void Window::show_sky() {
  // Bands from the horizon colour at the bottom to the top colour, eased as the sky shader eases.
  const Environment sky;
  const glm::ivec2 size = glm::max(drawable_size_, glm::ivec2(1));
  constexpr int kBands = 32;
  // Draws straight into the window's own buffer. The offscreen frame is not touched and has_frame_
  // stays false, so this picture cannot be saved as a screenshot.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, size.x, size.y);
  glEnable(GL_SCISSOR_TEST);
  for (int band = 0; band < kBands; ++band) {
    // Each band ends where the next one starts, so integer division leaves no gaps. For a height
    // of 100, band 0 covers 0 to 3, band 1 covers 3 to 6 and band 31 covers 96 to 100.
    const int from = size.y * band / kBands, to = size.y * (band + 1) / kBands;
    // The colour is taken at the middle of the band: 0.5 / 32 for the lowest, 31.5 / 32 for the
    // highest.
    const float height = (static_cast<float>(band) + 0.5f) / kBands;
    const glm::vec4 color = glm::mix(sky.sky_horizon, sky.sky_top, glm::smoothstep(0.0f, 1.0f, height));
    glScissor(0, from, size.x, to - from);
    glClearColor(color.r, color.g, color.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Left on, the scissor would clip later drawing to the last band, and the blits in present()
  // too.
  glDisable(GL_SCISSOR_TEST);
  SDL_GL_SwapWindow(window_);
}

Window::~Window() {
  // Order matters: the framebuffers can only be deleted while their context is current, and the
  // context goes before the window it was made for.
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
  // This is the size in drawable pixels, which on a high-DPI screen is not the window size SDL was
  // asked for.
  scene.input().set_screen_size(glm::vec2(drawable_size_));
}

// ---- [framebuffers] ---------------------------------------------------------------------------

Result<> Window::create_framebuffers() {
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
    // Without multisampling both names refer to one framebuffer. present() compares them to skip
    // the resolve, and destroy_framebuffers() to avoid deleting the same one twice.
    draw_framebuffer_ = resolved_framebuffer_;
  }
  glGenRenderbuffers(1, &draw_depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, draw_depth_);
  if (samples_ > 0)
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, size.x, size.y);
  else
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
  // Attaches to whichever framebuffer was bound last, which is the one to draw into on both paths
  // above. Its depth buffer must have the same sample count as its colour buffer, or the check
  // below reports it incomplete.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, draw_depth_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    return Error{"offscreen framebuffer incomplete (status " + std::to_string(status) + ")"};
  // The new buffers hold no picture yet, so save_screenshot() refuses until the next present().
  has_frame_ = false;
  return {};
}

void Window::destroy_framebuffers() {
  if (draw_framebuffer_ && draw_framebuffer_ != resolved_framebuffer_)
    glDeleteFramebuffers(1, &draw_framebuffer_);
  if (resolved_framebuffer_) glDeleteFramebuffers(1, &resolved_framebuffer_);
  for (GLuint* buffer : {&draw_color_, &draw_depth_, &resolved_color_})
    if (*buffer) glDeleteRenderbuffers(1, buffer);
  // Zeroing the names makes a second call harmless and tells refresh_size() that there is nothing
  // to replace.
  draw_framebuffer_ = resolved_framebuffer_ = draw_color_ = draw_depth_ = resolved_color_ = 0;
}

bool Window::refresh_size() {
  glm::ivec2 drawable;
  SDL_GL_GetDrawableSize(window_, &drawable.x, &drawable.y);
  drawable = glm::max(drawable, glm::ivec2(1));
  if (drawable == drawable_size_) return false;
  drawable_size_ = drawable;
  // False only during open(), before the first framebuffers are made. Later, the old ones are
  // deleted first, since create_framebuffers() overwrites the stored names.
  if (resolved_framebuffer_) {
    SDL_GL_MakeCurrent(window_, context_);
    destroy_framebuffers();
    if (auto made = create_framebuffers(); !made) spdlog::error("window resize: {}", made.error().message);
  }
  return true;
}

// ---- [frame] ----------------------------------------------------------------------------------

void Window::begin_frame() {
  SDL_GL_MakeCurrent(window_, context_);
  // Needed for each frame, because present() leaves the window's own buffer bound for drawing.
  glBindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer_);
}

void Window::apply_swap_interval(int vsync_count) {
  const int wanted = std::max(0, vsync_count);
  if (wanted == requested_vsync_) return;
  // Remembers the request, not the outcome, so a refused count is neither retried nor logged again
  // on each call. If 1 is refused, requested_vsync_ is 1 and swap_interval_ is 0, and the next
  // call with 1 returns at once. The initial -1 matches no clamped count, so the first call always
  // reaches the driver.
  requested_vsync_ = wanted;
  swap_interval_ = wanted;
  if (SDL_GL_SetSwapInterval(wanted) != 0 && wanted > 0) {
    spdlog::warn("window: vsync {} not available ({}), pacing by the target frame rate", wanted,
                 SDL_GetError());
    swap_interval_ = 0;
  }
}

void Window::finish_drawing() { glFinish(); }

void Window::present() {
  const glm::ivec2 s = drawable_size_;
  // Resolves the samples into the single-sample framebuffer. The source and target rectangles have
  // to be identical, as OpenGL ES 3.0 does not scale a multisampled blit.
  if (draw_framebuffer_ != resolved_framebuffer_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_framebuffer_);
    glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // The window gets a copy. Its own buffer is undefined after the swap, while the resolved
  // framebuffer keeps the frame for read_pixels().
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  SDL_GL_SwapWindow(window_);
  has_frame_ = true;
}

// ---- [screenshot] -----------------------------------------------------------------------------

RgbaImage Window::read_pixels() {
  SDL_GL_MakeCurrent(window_, context_);
  RgbaImage image(drawable_size_.x, drawable_size_.y);
  // glReadPixels cannot read a multisampled framebuffer, so this takes the resolved one, which
  // holds the frame as of the last present().
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // The picture is opaque whatever alpha the blending left behind.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

Result<> Window::save_screenshot(const std::filesystem::path& png) {
  if (!has_frame_) return Error{"no frame has been drawn yet"};
  const RgbaImage image = read_pixels();
  // PNG rows run top-down.
  const size_t row = static_cast<size_t>(image.width) * 4;
  std::vector<uint8_t> flipped(image.rgba.size());
  // With a height of 960, PNG row 0 is image row 959, the top of the picture.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * row],
                &image.rgba[static_cast<size_t>(image.height - 1 - y) * row], row);
  // Write beside the target and rename, so a failed write never leaves a partial file.
  std::filesystem::path temporary = png;
  // The suffix is appended, so "shot.png" is written as "shot.png.partial" in the same folder,
  // which lets the rename replace the target without copying across file systems.
  temporary += ".partial";
  if (!stbi_write_png(temporary.c_str(), image.width, image.height, 4, flipped.data(),
                      static_cast<int>(row))) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return Error{"cannot write " + png.string()};
  }
  std::error_code failure;
  std::filesystem::rename(temporary, png, failure);
  if (failure) {
    // The message is built before the cleanup, because remove() reuses `failure` and would
    // overwrite the reason.
    Error error{"cannot write " + png.string() + ": " + failure.message()};
    std::filesystem::remove(temporary, failure);
    return error;
  }
  return {};
}

}  // namespace engine
