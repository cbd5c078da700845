// UI drawing. Elements come in drawing order with their screen rects and clip rects; a pressed
// button tints and slightly shrinks its whole subtree, a disabled one greys it. Draw lists are
// split over several full-screen ImGui layer windows when one grows near the 16-bit index
// limit (the ES 3 backend cannot offset vertices).
//
// [SECTION] colours and geometry  [SECTION] images  [SECTION] text  [SECTION] frame
#include "engine/ui/ui_renderer.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <glm/geometric.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/scene.h"
#include "engine/core/threads.h"
#include "engine/input/debug_input.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_inspector.h"

namespace engine {
namespace {

// ---- [SECTION] colours and geometry --------------------------------------------------------------

constexpr Color kDisabledTint{0.75f, 0.75f, 0.75f, 0.6f};
constexpr float kPressedShrink = 0.96f;
constexpr int kMaxVerticesPerLayer = 30000;  // leaves room for one large element under 65536

ImU32 to_u32(Color c) {
  c = glm::clamp(c, Color(0.0f), Color(1.0f));
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

// How a subtree is drawn: colour multiplier and a uniform scale about a point (p' = p*factor + offset).
struct Look {
  int depth = -1;
  Color tint{1.0f};
  float factor = 1.0f;
  glm::vec2 offset{0.0f};
  glm::vec2 map(glm::vec2 p) const { return p * factor + offset; }
  Rect map(const Rect& r) const { return Rect{map(r.min), map(r.max)}; }
};

struct Screen {
  float height;
  ImVec2 top_left(const Rect& r) const { return {r.min.x, height - r.max.y}; }
  ImVec2 bottom_right(const Rect& r) const { return {r.max.x, height - r.min.y}; }
};

struct TextureInfo {
  ImTextureID id = nullptr;
  int width = 0;
  int height = 0;
};

// The texture as the scene's renderer uploaded it; none without a renderer (drawing the UI of a
// scene that has no window).
std::optional<TextureInfo> texture_of(Scene& scene, const TextureRef& texture) {
  if (auto* renderer = scene.system<Renderer>()) {
    const GpuTexture& gpu = renderer->textures().get(texture);
    return TextureInfo{reinterpret_cast<ImTextureID>(static_cast<intptr_t>(gpu.id)), gpu.width, gpu.height};
  }
  return std::nullopt;
}

// ---- [SECTION] images ------------------------------------------------------------------------------

void draw_shadow(ImDrawList& list, const Screen& screen, const Rect& r, float radius, float size,
                 float alpha) {
  // A soft drop shadow: the rounded rect moved down, filled at the shadow's darkness, with a band
  // around it whose alpha fades to zero over `size` pixels. One fill plus a thin band, so large
  // panels cost little fill rate.
  const float drop = size * 0.35f;
  const Rect shape{{r.min.x, r.min.y - drop}, {r.max.x, r.max.y - drop}};
  const ImU32 dark = to_u32({0, 0, 0, 0.3f * alpha});
  const ImU32 clear = to_u32({0, 0, 0, 0});
  list.AddRectFilled(screen.top_left(shape), screen.bottom_right(shape), dark, radius);

  list.PathRect(screen.top_left(shape), screen.bottom_right(shape), radius, ImDrawFlags_RoundCornersAll);
  std::vector<glm::vec2> outline;
  for (const ImVec2& p : list._Path)
    if (outline.empty() || glm::distance(outline.back(), glm::vec2(p.x, p.y)) > 0.01f)
      outline.push_back({p.x, p.y});
  list.PathClear();
  if (outline.size() > 1 && glm::distance(outline.front(), outline.back()) <= 0.01f) outline.pop_back();
  const size_t n = outline.size();
  if (n < 3) return;
  glm::vec2 centre{0.0f};
  for (const glm::vec2& p : outline) centre += p;
  centre /= static_cast<float>(n);
  const auto outward = [&](glm::vec2 from, glm::vec2 to) {
    glm::vec2 normal = glm::normalize(glm::vec2(to.y - from.y, from.x - to.x));
    return glm::dot(normal, (from + to) * 0.5f - centre) < 0.0f ? -normal : normal;
  };
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  list.PrimReserve(static_cast<int>(n * 6), static_cast<int>(n * 2));
  const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 p = outline[i];
    const glm::vec2 before = outward(outline[(i + n - 1) % n], p);
    const glm::vec2 after = outward(p, outline[(i + 1) % n]);
    const glm::vec2 mean = glm::normalize(before + after);
    const glm::vec2 far =
        p + mean * (size / std::max(glm::dot(mean, after), 0.3f));  // mitred at sharp corners
    list.PrimWriteVtx(ImVec2(p.x, p.y), uv, dark);
    list.PrimWriteVtx(ImVec2(far.x, far.y), uv, clear);
  }
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<ImDrawIdx>(base + 2 * i), b = static_cast<ImDrawIdx>(base + 2 * ((i + 1) % n));
    list.PrimWriteIdx(a), list.PrimWriteIdx(static_cast<ImDrawIdx>(a + 1)),
        list.PrimWriteIdx(static_cast<ImDrawIdx>(b + 1));
    list.PrimWriteIdx(a), list.PrimWriteIdx(static_cast<ImDrawIdx>(b + 1)), list.PrimWriteIdx(b);
  }
}

void draw_image(ImDrawList& list, Scene& scene, const Screen& screen, const Image& image, Rect r,
                const Look& look, float scale) {
  const Color color = image.color * look.tint;
  const float radius =
      std::clamp(image.corner_radius * scale * look.factor, 0.0f, std::min(r.size().x, r.size().y) * 0.5f);
  if (image.shadow > 0.0f && color.a > 0.0f)
    draw_shadow(list, screen, r, radius, image.shadow * scale * look.factor, color.a);
  if (color.a <= 0.0f) return;
  const ImDrawFlags corners = radius > 0.0f ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersNone;
  if (!image.texture.empty()) {
    if (std::optional<TextureInfo> texture = texture_of(scene, image.texture); texture && texture->id) {
      if (image.preserve_aspect && texture->width > 0 && texture->height > 0) {
        const float aspect = static_cast<float>(texture->width) / static_cast<float>(texture->height);
        glm::vec2 size = r.size();
        if (size.x / size.y > aspect)
          size.x = size.y * aspect;
        else
          size.y = size.x / aspect;
        const glm::vec2 centre = r.center();
        r = Rect{centre - size * 0.5f, centre + size * 0.5f};
      }
      // Texture rows are stored bottom-up: v = 1 is the top edge.
      list.AddImageRounded(texture->id, screen.top_left(r), screen.bottom_right(r), ImVec2(0, 1),
                           ImVec2(1, 0), to_u32(color), radius, corners);
      return;
    }
  }
  list.AddRectFilled(screen.top_left(r), screen.bottom_right(r), to_u32(color), radius, corners);
}

// A thin rounded bar at the right edge of a vertical scroll view whose content is taller than
// the viewport: its length shows how much is in view, its place how far down the view is.
void draw_scrollbar(ImDrawList& list, const Screen& screen, const ScrollView& view, float scale) {
  const RectTransform* content = view.content_rect();
  if (!view.scrollbar || !view.vertical || !content) return;
  const Rect box = content->world_rect();
  const Rect port = container_rect(*view.viewport_object());
  const Rect viewport{port.min * scale, port.max * scale};
  const float overflow = box.size().y - viewport.size().y;
  if (overflow <= 1.0f) return;
  const float inset = 8.0f * scale, width = 10.0f * scale;
  const float track = viewport.size().y - 2.0f * inset;
  const float length = std::max(track * viewport.size().y / box.size().y, 40.0f * scale);
  const float down = std::clamp((viewport.max.y - box.max.y) / -overflow, 0.0f, 1.0f);
  const float top = viewport.max.y - inset - down * (track - length);
  const Rect bar{{viewport.max.x - inset - width, top - length}, {viewport.max.x - inset, top}};
  list.AddRectFilled(screen.top_left(bar), screen.bottom_right(bar), to_u32({0, 0, 0, 0.28f}), width * 0.5f);
}

// ---- [SECTION] text --------------------------------------------------------------------------------

bool has_wide_script(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xC4 && lead <= 0xD3) return true;  // two-byte sequences of U+0100..U+04FF
  }
  return false;
}

struct Line {
  const char* begin;
  const char* end;
  float width;
};

std::vector<Line> break_lines(const ImFont& font, float pixel_size, std::string_view text, bool wrap,
                              float width) {
  std::vector<Line> lines;
  const char* cursor = text.data();
  const char* const stop = text.data() + text.size();
  const float scale = pixel_size / font.FontSize;
  while (true) {
    const char* paragraph_end = std::find(cursor, stop, '\n');
    const char* line_begin = cursor;
    do {
      const char* line_end = paragraph_end;
      if (wrap && width > 0.0f && line_begin < paragraph_end) {
        line_end = font.CalcWordWrapPositionA(scale, line_begin, paragraph_end, width);
        if (line_end <= line_begin) {  // a word wider than the line: at least one character
          line_end = line_begin + 1;
          while (line_end < paragraph_end && (static_cast<unsigned char>(*line_end) & 0xC0) == 0x80)
            ++line_end;
        }
      }
      const char* trimmed = line_end;
      while (trimmed > line_begin && trimmed[-1] == ' ' && line_end != paragraph_end) --trimmed;
      const float line_width = font.CalcTextSizeA(pixel_size, FLT_MAX, 0.0f, line_begin, trimmed).x;
      lines.push_back({line_begin, trimmed, line_width});
      line_begin = line_end;
      while (line_begin < paragraph_end && *line_begin == ' ')
        ++line_begin;  // no leading blanks after a wrap
    } while (line_begin < paragraph_end);
    if (paragraph_end == stop) break;
    cursor = paragraph_end + 1;
  }
  return lines;
}

// `editing`: the label of the focused input field, kept scrolled so that its end shows, with a
// caret there while `caret` (blinking) is on.
void draw_text(ImDrawList& list, const UiFonts& fonts, const Screen& screen, const Text& text, const Rect& r,
               const Look& look, float scale, bool editing, bool caret) {
  const float pixel_size = text.font_size * scale * look.factor;
  if (pixel_size < 1.0f || (text.text.empty() && !editing)) return;
  ImFont* font = fonts.pick(text.bold, pixel_size, has_wide_script(text.text));
  std::vector<Line> lines = break_lines(*font, pixel_size, text.text, text.wrap, r.size().x);
  const float block = pixel_size * static_cast<float>(lines.size());
  const float top = (screen.height - r.max.y) + (r.size().y - block) * (1.0f - text.vertical_factor());
  const float h = text.horizontal_factor();
  const float caret_room = pixel_size * 0.15f;
  float shift = 0.0f;  // moves a long edited line left so that its end stays inside the rect
  if (editing && lines.back().width + caret_room > r.size().x)
    shift = r.size().x - (lines.back().width + caret_room) - (r.size().x - lines.back().width) * h;
  std::vector<std::string> shortened;  // owns the text of lines cut to fit
  if (text.ellipsis && !editing) {
    shortened.reserve(lines.size());
    for (Line& line : lines) {
      if (line.width <= r.size().x + 0.5f) continue;
      static constexpr std::string_view kEllipsis = "\u2026";
      const float room = r.size().x - font->CalcTextSizeA(pixel_size, FLT_MAX, 0.0f, kEllipsis.data(),
                                                          kEllipsis.data() + kEllipsis.size())
                                          .x;
      // The longest prefix of whole characters that leaves room for the ellipsis.
      const char* end = line.begin;
      float used = 0.0f;
      for (const char* next = line.begin; next < line.end;) {
        const char* after = next + 1;
        while (after < line.end && (static_cast<unsigned char>(*after) & 0xC0) == 0x80) ++after;
        used += font->CalcTextSizeA(pixel_size, FLT_MAX, 0.0f, next, after).x;
        if (used > room) break;
        end = next = after;
      }
      while (end > line.begin && end[-1] == ' ') --end;
      shortened.push_back(std::string(line.begin, end) + std::string(kEllipsis));
      const std::string& cut = shortened.back();
      line = {cut.data(), cut.data() + cut.size(),
              font->CalcTextSizeA(pixel_size, FLT_MAX, 0.0f, cut.data(), cut.data() + cut.size()).x};
    }
  }
  const Color color = text.color * look.tint;
  const ImU32 fill = to_u32(color);
  const float outline = text.outline * scale * look.factor;
  const ImU32 outline_fill = to_u32(text.outline_color * Color(1, 1, 1, color.a));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const ImVec2 at(r.min.x + (r.size().x - line.width) * h + shift,
                    top + pixel_size * static_cast<float>(i));
    if (outline > 0.0f && color.a > 0.0f) {
      static constexpr float kDirections[8][2] = {{1, 0},       {-1, 0},       {0, 1},        {0, -1},
                                                  {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}};
      for (const auto& d : kDirections)
        list.AddText(font, pixel_size, ImVec2(at.x + d[0] * outline, at.y + d[1] * outline), outline_fill,
                     line.begin, line.end);
    }
    list.AddText(font, pixel_size, at, fill, line.begin, line.end);
  }
  if (editing && caret) {
    const Line& last = lines.back();
    const float x = r.min.x + (r.size().x - last.width) * h + shift + last.width + pixel_size * 0.04f;
    const float y = top + pixel_size * static_cast<float>(lines.size() - 1);
    const float thickness = std::max(2.0f, pixel_size * 0.07f);
    list.AddRectFilled(ImVec2(x, y + pixel_size * 0.1f), ImVec2(x + thickness, y + pixel_size * 0.95f), fill);
  }
}

}  // namespace

// ---- [SECTION] frame -------------------------------------------------------------------------------

UiRenderer::UiRenderer(Scene& scene) : scene_(scene) {}

UiRenderer::~UiRenderer() {
  if (baker_.joinable()) baker_.join();
  if (!context_) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  // GL objects can only be released while the window's context still exists; without one (the
  // window closed first) the GL calls are no-ops and only the backend's own memory is freed.
  if (ready_) {
    if (SDL_GL_GetCurrentContext()) glDeleteTextures(1, &font_texture_);
    ImGui_ImplOpenGL3_Shutdown();
  }
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

void UiRenderer::bake_fonts_ahead() {
  if (atlas_ || baker_.joinable() || !threads_available()) return;  // else the first draw bakes them
  try {
    baker_ = std::thread([this] { bake_fonts(); });
  } catch (const std::system_error&) {
    // A platform without threads: the first draw bakes them, as without this call.
  }
}

void UiRenderer::bake_fonts() {
  atlas_ = std::make_unique<ImFontAtlas>();
  fonts_.load(*atlas_);
}

bool UiRenderer::ensure_ready() {
  if (ready_) return true;
  if (failed_) return false;
  if (baker_.joinable())
    baker_.join();
  else if (!atlas_)
    bake_fonts();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext(atlas_.get());
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().WindowRounding = 6.0f;
  if (!ImGui_ImplOpenGL3_Init("#version 300 es") || !ImGui_ImplOpenGL3_CreateDeviceObjects()) {
    spdlog::error("UI: the OpenGL ES 3 drawing backend did not start; the UI is not drawn");
    failed_ = true;
  } else {
    upload_font_atlas();
    ready_ = true;
  }
  ImGui::SetCurrentContext(previous);
  return ready_;
}

void UiRenderer::upload_font_atlas() {
  // The backend uploads the atlas as RGBA; one channel is enough for coverage. Replace it by a
  // single-channel texture read as white with that alpha, and drop the CPU copies.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &font_texture_);
  glBindTexture(GL_TEXTURE_2D, font_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (glGetError() == GL_NO_ERROR) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  } else {
    // WebGL 2 has no texture swizzle: white RGBA with the coverage as alpha, four times the size.
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 255);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) rgba[i * 4 + 3] = pixels[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_texture_)));
  io.Fonts->ClearTexData();
  spdlog::info("UI: font atlas {}x{} ({:.1f} MB)", width, height, width * height / 1048576.0);
}

void UiRenderer::feed_pointer_and_keys(bool& inspector_visible) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = false;
  // The event source's view of the pointer and F1, from the same events as the touches.
  DebugInput& debug = scene_.extension<DebugInput>();
  if (debug.take_inspector_key_presses() % 2 == 1) inspector_visible = !inspector_visible;
  if (!inspector_visible) return;
  if (const std::optional<glm::vec2> pointer = debug.pointer()) {
    // Screen pixels with y up to ImGui's, y down.
    io.MousePos = ImVec2(pointer->x, io.DisplaySize.y - pointer->y);
  }
  io.MouseDown[0] = debug.button_down();
}

ImDrawList& UiRenderer::list() {
  if (!current_list_ || current_list_->VtxBuffer.Size > kMaxVerticesPerLayer) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    char name[32];
    std::snprintf(name, sizeof name, "##ui_layer_%d", layer_count_++);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
    current_list_ = ImGui::GetWindowDrawList();
    ImGui::End();
    ImGui::PopStyleVar(2);
  }
  return *current_list_;
}

void UiRenderer::draw(const std::vector<UiElement>& elements, const InputField* focused,
                      bool& inspector_visible) {
  const glm::vec2 size = scene_.input().screen_size();
  if (size.x <= 0.0f || size.y <= 0.0f || !ensure_ready()) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(size.x, size.y);
  io.DeltaTime = std::max(scene_.clock().real_delta_time(), 1e-4f);
  feed_pointer_and_keys(inspector_visible);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  layer_count_ = 0;
  current_list_ = nullptr;

  const Screen screen{size.y};
  const GameObject* caret_label = focused && focused->label() ? &focused->label()->object() : nullptr;
  const bool caret_on = std::fmod(scene_.clock().time(), 1.0) < 0.55;
  std::vector<Look> looks{Look{}};
  // Scroll bars go over their view's content: drawn once the walk leaves the view's subtree.
  struct PendingBar {
    int depth;
    const ScrollView* view;
    Rect clip;
    float scale;
  };
  std::vector<PendingBar> bars;
  const auto draw_bars_down_to = [&](int depth) {
    for (; !bars.empty() && bars.back().depth >= depth; bars.pop_back()) {
      const PendingBar& bar = bars.back();
      if (bar.clip.empty()) continue;
      ImDrawList& out = list();
      out.PushClipRect(screen.top_left(bar.clip), screen.bottom_right(bar.clip), false);
      draw_scrollbar(out, screen, *bar.view, bar.scale);
      out.PopClipRect();
    }
  };
  for (const UiElement& element : elements) {
    draw_bars_down_to(element.depth);
    while (looks.back().depth >= element.depth) looks.pop_back();
    Look look = looks.back();
    look.depth = element.depth;
    GameObject& object = *element.object;
    if (auto* button = object.get_component<Button>(); button && button->enabled()) {
      if (!button->interactable) {
        look.tint *= kDisabledTint;
      } else if (button->pressed()) {
        look.tint *= button->pressed_color;
        const glm::vec2 centre = look.map(element.rect.center());
        look.offset = look.offset * kPressedShrink + centre * (1.0f - kPressedShrink);
        look.factor *= kPressedShrink;
      }
    }
    looks.push_back(look);
    if (auto* view = object.get_component<ScrollView>(); view && view->enabled())
      bars.push_back({element.depth, view, element.clip, element.scale});
    if (element.clip.empty()) continue;

    auto* image = object.get_component<Image>();
    auto* text = object.get_component<Text>();
    const bool draw_image_now = image && image->enabled();
    const bool draw_text_now = text && text->enabled();
    auto* field = object.get_component<InputField>();
    const bool focus_ring = field && field == focused;
    if (!draw_image_now && !draw_text_now && !focus_ring) continue;

    ImDrawList& out = list();
    out.PushClipRect(screen.top_left(element.clip), screen.bottom_right(element.clip), false);
    const Rect rect = look.map(element.rect);
    if (draw_image_now && !rect.empty()) draw_image(out, scene_, screen, *image, rect, look, element.scale);
    if (focus_ring) {
      const float radius = image ? image->corner_radius * element.scale : 0.0f;
      out.AddRect(screen.top_left(rect), screen.bottom_right(rect),
                  to_u32(Color(1.0f, 0.72f, 0.1f, 1.0f) * look.tint), radius, 0,
                  std::max(2.0f, 5.0f * element.scale));
    }
    if (draw_text_now)
      draw_text(out, fonts_, screen, *text, rect, look, element.scale, caret_label == &object, caret_on);
    out.PopClipRect();
  }

  draw_bars_down_to(0);
  if (inspector_visible) draw_inspector(scene_, &inspector_visible);
  ImGui::Render();
  wants_mouse_ = inspector_visible && io.WantCaptureMouse;
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  ImGui::SetCurrentContext(previous);
}

}  // namespace engine
