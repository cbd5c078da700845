// Generated textures. Each is a function from texture coordinates (u, v in 0..1, v up) to a
// colour, sampled with 4x4 supersampling so shape edges come out smooth. Skins are painted for a
// sphere's mapping (u around the body, v from bottom to top); icons have a transparent background.
#include "engine/render/texture_generator.h"

#include <cmath>
#include <functional>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <numbers>
#include <optional>

namespace engine {
namespace {

using Painter = std::function<glm::vec4(glm::vec2 uv)>;

constexpr float kPi = std::numbers::pi_v<float>;

RgbaImage paint(int size, const Painter& painter) {
  constexpr int kSub = 4;
  RgbaImage image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      glm::vec4 sum(0.0f);
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const glm::vec2 uv{
              (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub) / static_cast<float>(size),
              (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub) / static_cast<float>(size)};
          glm::vec4 c = painter(uv);
          // Average premultiplied so transparent surroundings do not darken the edges.
          sum += glm::vec4(glm::vec3(c) * c.a, c.a);
        }
      sum /= static_cast<float>(kSub * kSub);
      const glm::vec3 color = sum.a > 0.0f ? glm::vec3(sum) / sum.a : glm::vec3(1.0f);
      image.set_pixel(x, y, glm::vec4(color, sum.a));
    }
  }
  return image;
}

glm::vec4 rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }
glm::vec4 hex(uint32_t value) {
  return rgb(static_cast<float>((value >> 16) & 0xff) / 255.0f,
             static_cast<float>((value >> 8) & 0xff) / 255.0f, static_cast<float>(value & 0xff) / 255.0f);
}
const glm::vec4 kClear{1.0f, 1.0f, 1.0f, 0.0f};

// Distance of p to the nearest point of a repeating lattice with the given spacing.
float lattice_distance(glm::vec2 p, glm::vec2 spacing) {
  const glm::vec2 cell = p / spacing;
  const glm::vec2 local = (cell - glm::floor(cell) - 0.5f) * spacing;
  return glm::length(local);
}

bool in_polygon(glm::vec2 p, const std::vector<glm::vec2>& polygon) {
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const glm::vec2 a = polygon[i], b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

std::vector<glm::vec2> star_polygon(glm::vec2 centre, float outer, float inner) {
  std::vector<glm::vec2> points;
  for (int i = 0; i < 10; ++i) {
    const float angle = kPi / 2.0f + static_cast<float>(i) * kPi / 5.0f;
    const float r = (i % 2 == 0) ? outer : inner;
    points.push_back(centre + r * glm::vec2(std::cos(angle), std::sin(angle)));
  }
  return points;
}

bool in_rounded_rect(glm::vec2 p, glm::vec2 min, glm::vec2 max, float radius) {
  const glm::vec2 centre = (min + max) * 0.5f, half = (max - min) * 0.5f - radius;
  const glm::vec2 d = glm::max(glm::abs(p - centre) - half, 0.0f);
  return glm::length(d) <= radius;
}

bool in_ellipse(glm::vec2 p, glm::vec2 centre, glm::vec2 radii) {
  const glm::vec2 d = (p - centre) / radii;
  return glm::dot(d, d) <= 1.0f;
}

// ---- Duck skins --------------------------------------------------------------------------------

glm::vec4 skin(int index, glm::vec2 uv) {
  switch (index) {
    case 0:  // classic yellow
      return hex(0xffd83a);
    case 1:  // white
      return hex(0xf6f6f2);
    case 2:  // orange and white bands around the body
      return std::fmod(uv.y * 8.0f, 1.0f) < 0.5f ? hex(0xff8a1f) : hex(0xfff4e6);
    case 3:  // pink with white dots
      return lattice_distance(uv, {1.0f / 6.0f, 1.0f / 6.0f}) < 0.045f ? hex(0xffffff) : hex(0xff6fae);
    case 4: {  // blue and white checks
      const int cx = static_cast<int>(uv.x * 8.0f), cy = static_cast<int>(uv.y * 8.0f);
      return (cx + cy) % 2 == 0 ? hex(0x2f6fe0) : hex(0xe8f0ff);
    }
    case 5:  // sunset gradient, magenta at the bottom to gold at the top
      return glm::mix(hex(0xd81b6a), hex(0xffc22e), glm::smoothstep(0.1f, 0.9f, uv.y));
    case 6:  // black and white diagonal zebra stripes
      return std::fmod((uv.x + uv.y) * 6.0f, 1.0f) < 0.5f ? hex(0x1c1c1c) : hex(0xf0f0f0);
    case 7: {  // green camouflage blotches
      const float n = std::sin(uv.x * 2 * kPi * 3.0f + std::sin(uv.y * 19.0f)) +
                      std::sin(uv.y * 2 * kPi * 2.0f + std::cos(uv.x * 2 * kPi * 2.0f) * 1.7f);
      if (n > 0.8f) return hex(0x2e4a1e);
      if (n > -0.3f) return hex(0x5d7f32);
      return hex(0x9aa35a);
    }
    case 8: {  // night sky: navy with white stars
      const float d = lattice_distance(uv + glm::vec2(std::fmod(std::floor(uv.y * 5.0f) * 0.37f, 1.0f), 0.0f),
                                       {0.2f, 0.2f});
      return d < 0.02f ? hex(0xffffff) : glm::mix(hex(0x0d1440), hex(0x2a2f7a), uv.y);
    }
    case 9:  // red with black spots
      return lattice_distance(uv + glm::vec2(0.05f, 0.08f), {0.25f, 0.25f}) < 0.06f ? hex(0x141414)
                                                                                    : hex(0xd81f1f);
    case 10: {  // rainbow bands
      static const glm::vec4 bands[] = {hex(0xe53935), hex(0xff9800), hex(0xfdd835),
                                        hex(0x43a047), hex(0x1e88e5), hex(0x8e24aa)};
      return bands[std::min(5, static_cast<int>(uv.y * 6.0f))];
    }
  }
  return hex(0xffd83a);
}

// ---- Coin and icons ----------------------------------------------------------------------------

const glm::vec4 kGold = hex(0xffc928), kGoldDark = hex(0xd99a0b), kGoldLight = hex(0xffe680);

glm::vec4 coin_face(glm::vec2 uv) {
  static const std::vector<glm::vec2> star = star_polygon({0.5f, 0.5f}, 0.26f, 0.11f);
  const float r = glm::length(uv - 0.5f);
  if (in_polygon(uv, star)) return kGoldLight;
  if (r > 0.40f) return kGoldDark;  // rim (and the coin's edge, which maps to the corners)
  return kGold;
}

glm::vec4 icon_coin(glm::vec2 uv) {
  const float r = glm::length(uv - 0.5f);
  if (r > 0.46f) return kClear;
  if (r > 0.38f) return kGoldDark;
  if (in_rounded_rect(uv, {0.45f, 0.3f}, {0.55f, 0.7f}, 0.04f)) return kGoldLight;
  return kGold;
}

glm::vec4 icon_duck(glm::vec2 uv) {
  const glm::vec4 body = hex(0xffd83a), shade = hex(0xf2b705);
  if (in_ellipse(uv, {0.60f, 0.66f}, {0.035f, 0.035f})) return hex(0x202020);  // eye
  static const std::vector<glm::vec2> beak{{0.72f, 0.62f}, {0.90f, 0.58f}, {0.72f, 0.54f}};
  static const std::vector<glm::vec2> tail{{0.10f, 0.36f}, {0.20f, 0.50f}, {0.24f, 0.32f}};
  if (in_polygon(uv, beak)) return hex(0xff8a1f);
  if (in_ellipse(uv, {0.58f, 0.62f}, {0.15f, 0.15f})) return body;   // head
  if (in_ellipse(uv, {0.42f, 0.34f}, {0.18f, 0.09f})) return shade;  // wing
  if (in_ellipse(uv, {0.45f, 0.33f}, {0.34f, 0.20f})) return body;   // body
  if (in_polygon(uv, tail)) return body;
  return kClear;
}

// A duck in profile facing right, painted in skin `index` as the 3D duck wears it seen from the
// side: the body with its tail takes the whole skin from tail (left) to chest (right), the head
// the skin's front, the wing a darker middle; a dark outline keeps light skins apart from a
// light background.
glm::vec4 skin_icon(int index, glm::vec2 uv) {
  static const std::vector<glm::vec2> tail{{0.06f, 0.52f}, {0.22f, 0.40f}, {0.26f, 0.22f}, {0.12f, 0.28f}};
  static const std::vector<glm::vec2> beak{{0.74f, 0.66f}, {0.95f, 0.62f}, {0.94f, 0.56f}, {0.74f, 0.56f}};
  const glm::vec2 head_centre{0.64f, 0.66f}, body_centre{0.47f, 0.32f};
  const glm::vec2 body_radii{0.36f, 0.20f}, wing_centre{0.43f, 0.36f}, wing_radii{0.19f, 0.075f};
  constexpr float kHead = 0.17f;
  auto silhouette = [&](glm::vec2 p, float grow) {
    return in_ellipse(p, head_centre, glm::vec2(kHead + grow)) ||
           in_ellipse(p, body_centre, body_radii + grow) || in_polygon(p, tail) ||
           (grow > 0.0f && glm::length(p - glm::vec2(0.06f, 0.52f)) < grow);
  };
  // Skin coordinates across the picture: v from tail to chest, u up round the side.
  auto body_skin = [&](glm::vec2 p) {
    const float v = glm::clamp((p.x - 0.06f) / 0.77f, 0.0f, 1.0f);
    const float u = glm::clamp(0.25f + 0.5f * (p.y - 0.12f) / 0.42f, 0.0f, 1.0f);
    return skin(index, {u, v});
  };
  if (in_ellipse(uv, {0.69f, 0.71f}, {0.035f, 0.035f})) {
    return glm::length(uv - glm::vec2(0.70f, 0.72f)) < 0.012f ? hex(0xffffff) : hex(0x1c1c24);  // eye
  }
  if (in_polygon(uv, beak)) return hex(0xff8a1f);
  if (in_ellipse(uv, head_centre, glm::vec2(kHead))) {
    const float v = 0.8f + 0.2f * glm::clamp((uv.x - head_centre.x + kHead) / (2.0f * kHead), 0.0f, 1.0f);
    const float u = glm::clamp(0.25f + 0.5f * (uv.y - head_centre.y + kHead) / (2.0f * kHead), 0.0f, 1.0f);
    return skin(index, {u, v});
  }
  // The wing: a teardrop lying along the body, its tip raised towards the tail, with a darker rim.
  const glm::vec2 d = uv - wing_centre;
  constexpr float kTilt = -0.26f;  // radians: the tip up towards the tail
  const glm::vec2 w{d.x * std::cos(kTilt) + d.y * std::sin(kTilt),
                    -d.x * std::sin(kTilt) + d.y * std::cos(kTilt)};
  const float along = w.x / wing_radii.x;  // -1 at the tip, 1 at the shoulder
  const float half_height =
      wing_radii.y * (along < 0.0f ? 1.0f + along : std::sqrt(std::max(0.0f, 1.0f - along * along)));
  if (std::abs(along) <= 1.0f && std::abs(w.y) <= half_height) {
    const float v = 0.15f + 0.5f * glm::clamp((along + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float shade = std::abs(w.y) > half_height - 0.014f || along > 0.9f ? 0.62f : 0.82f;
    return glm::vec4(glm::vec3(skin(index, {0.4f, v})) * shade, 1.0f);
  }
  if (silhouette(uv, 0.0f)) return body_skin(uv);
  if (silhouette(uv, 0.022f)) return hex(0x3a3a46);
  return kClear;
}

glm::vec4 icon_trophy(glm::vec2 uv) {
  // Cup: a bowl (lower half of an ellipse plus a rim), handles, a stem and a base.
  if (in_rounded_rect(uv, {0.28f, 0.10f}, {0.72f, 0.20f}, 0.03f)) return kGoldDark;  // base
  if (in_rounded_rect(uv, {0.45f, 0.18f}, {0.55f, 0.40f}, 0.01f)) return kGold;      // stem
  const bool bowl = (in_ellipse(uv, {0.5f, 0.62f}, {0.24f, 0.28f}) && uv.y <= 0.86f);
  if (bowl) return uv.x < 0.42f ? kGoldLight : kGold;
  const float handle = glm::length((uv - glm::vec2(0.5f, 0.68f)) / glm::vec2(0.33f, 0.16f));
  if (handle > 0.8f && handle < 1.0f && uv.y > 0.55f) return kGoldDark;
  return kClear;
}

glm::vec4 icon_hand(glm::vec2 uv) {
  // A pointing hand: palm, four folded fingers and the index finger raised; white with an outline.
  auto shape = [](glm::vec2 p, float grow) {
    return in_rounded_rect(p, glm::vec2(0.30f, 0.10f) - grow, glm::vec2(0.72f, 0.50f) + grow,
                           0.10f + grow) ||  // palm
           in_rounded_rect(p, glm::vec2(0.40f, 0.40f) - grow, glm::vec2(0.52f, 0.92f) + grow,
                           0.06f + grow) ||  // index
           in_rounded_rect(p, glm::vec2(0.50f, 0.36f) - grow, glm::vec2(0.62f, 0.60f) + grow, 0.06f + grow) ||
           in_rounded_rect(p, glm::vec2(0.60f, 0.32f) - grow, glm::vec2(0.72f, 0.56f) + grow, 0.06f + grow) ||
           in_rounded_rect(p, glm::vec2(0.20f, 0.20f) - grow, glm::vec2(0.34f, 0.40f) + grow,
                           0.07f + grow);  // thumb
  };
  if (shape(uv, 0.0f)) return hex(0xffffff);
  if (shape(uv, 0.035f)) return hex(0x3a3a46);
  return kClear;
}

glm::vec4 icon_star(glm::vec2 uv) {
  static const std::vector<glm::vec2> inner = star_polygon({0.5f, 0.47f}, 0.32f, 0.14f);
  static const std::vector<glm::vec2> outline = star_polygon({0.5f, 0.47f}, 0.45f, 0.20f);
  if (in_polygon(uv, inner)) return hex(0xffd83a);
  if (in_polygon(uv, outline)) return hex(0xf29b05);
  return kClear;
}

// ---- Effects: white shapes with soft alpha, tinted by whoever draws them -------------------------

// A thin ring with soft inner and outer edges (a ripple on the water).
glm::vec4 fx_ring(glm::vec2 uv) {
  const float r = glm::length(uv - 0.5f);
  const float outer = 1.0f - glm::smoothstep(0.44f, 0.49f, r);
  const float inner = glm::smoothstep(0.30f, 0.40f, r);
  return {1.0f, 1.0f, 1.0f, outer * inner};
}

// Opaque at the border, clear in the middle: drawn over the whole screen, it lights its edges.
// The bands across the top and bottom are thinner in the texture, since a portrait screen
// stretches them most.
glm::vec4 fx_edge_glow(glm::vec2 uv) {
  const glm::vec2 edge = glm::min(uv, 1.0f - uv) * glm::vec2(1.0f, 1.7f);
  const float d = std::min(edge.x, edge.y);
  const float glow = 1.0f - glm::smoothstep(0.0f, 0.2f, d);
  return {1.0f, 1.0f, 1.0f, glow * glow};
}

// The skin number written after a prefix: 0 to 10, without leading zeros.
std::optional<int> skin_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
  int index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + (c - '0');
  }
  if (index >= kDuckSkinCount) return std::nullopt;
  return index;
}

}  // namespace

std::optional<RgbaImage> generate_texture(std::string_view name) {
  if (name.starts_with("skinicon")) {
    const std::optional<int> index = skin_number(name.substr(8));
    if (!index) return std::nullopt;
    return paint(128, [index = *index](glm::vec2 uv) { return skin_icon(index, uv); });
  }
  if (name.starts_with("skin")) {
    const std::optional<int> index = skin_number(name.substr(4));
    if (!index) return std::nullopt;
    return paint(128, [index = *index](glm::vec2 uv) { return skin(index, uv); });
  }
  if (name == "coin") return paint(128, coin_face);
  if (name == "icon_coin") return paint(128, icon_coin);
  if (name == "icon_duck") return paint(128, icon_duck);
  if (name == "icon_trophy") return paint(128, icon_trophy);
  if (name == "icon_hand") return paint(128, icon_hand);
  if (name == "icon_star") return paint(128, icon_star);
  if (name == "fx_ring") return paint(128, fx_ring);
  if (name == "fx_edge_glow") return paint(64, fx_edge_glow);
  if (name == "white") {
    RgbaImage white(4, 4);
    std::fill(white.rgba.begin(), white.rgba.end(), uint8_t{255});
    return white;
  }
  return std::nullopt;
}

std::vector<std::string> generated_texture_names() {
  std::vector<std::string> names;
  for (int i = 0; i < kDuckSkinCount; ++i) names.push_back("skin" + std::to_string(i));
  for (int i = 0; i < kDuckSkinCount; ++i) names.push_back("skinicon" + std::to_string(i));
  for (const char* name : {"coin", "icon_coin", "icon_duck", "icon_trophy", "icon_hand", "icon_star",
                           "fx_ring", "fx_edge_glow", "white"})
    names.push_back(name);
  return names;
}

RgbaImage missing_texture_image() {
  RgbaImage image(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      image.set_pixel(x, y, ((x / 2 + y / 2) % 2 == 0) ? glm::vec4(1, 0, 1, 1) : glm::vec4(1, 1, 1, 1));
  return image;
}

}  // namespace engine
