// Confetti motion in reference units: gravity, air drag and a cap on the falling speed (paper
// floats), a sideways sway once falling, and the flutter of one side of the card.
#include "gameplay/ui_confetti.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace game {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kGravity = 2600.0f;  // reference units per second squared
constexpr float kDrag = 1.3f;        // per second
constexpr float kFadeSeconds = 0.6f;

const engine::Color kColors[] = {{0.98f, 0.32f, 0.36f, 1}, {1.0f, 0.8f, 0.2f, 1},    {0.3f, 0.8f, 0.45f, 1},
                                 {0.25f, 0.6f, 1.0f, 1},   {0.95f, 0.45f, 0.85f, 1}, {1.0f, 0.58f, 0.18f, 1},
                                 {0.6f, 0.45f, 0.95f, 1},  {0.3f, 0.85f, 0.9f, 1}};

}  // namespace

// A xorshift step on the object's own state, which must never become zero, since zero maps to
// itself. The top 24 bits divided by 2^24 give a fraction from 0 up to but not including 1, which
// a float holds exactly.
float UiConfetti::random(float low, float high) {
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  return low + (high - low) * static_cast<float>(random_state_ >> 8) / static_cast<float>(1u << 24);
}

void UiConfetti::burst(engine::Scene& scene, const engine::ObjectRef& piece, engine::GameObject& layer,
                       glm::vec2 layer_size, int32_t count) {
  if (!piece) return;
  layer_size_ = layer_size;
  for (int32_t i = 0; i < count; ++i) {
    const bool left = i % 2 == 0;
    engine::ObjectRef copy = scene.instantiate(piece, layer.ref());
    // A failed copy ends the burst early; the pieces already made stay in pieces_ and fly on.
    if (!copy) return;
    Piece made;
    made.object = copy;
    // Even pieces start 20 units outside the left edge, odd ones 20 outside the right; the
    // mirrored x velocity below sends both inward.
    made.position = {left ? -20.0f : layer_size.x + 20.0f, layer_size.y * random(0.2f, 0.4f)};
    const float angle = random(52.0f, 82.0f) * kPi / 180.0f;
    const float speed = random(1500.0f, 2700.0f);
    made.velocity = {(left ? 1.0f : -1.0f) * std::cos(angle) * speed, std::sin(angle) * speed};
    made.size = {random(24.0f, 40.0f), random(12.0f, 19.0f)};
    // The bound just under 8 keeps the truncated index within 0 to 7, the eight entries of
    // kColors, so it has to change with the table.
    made.color = kColors[static_cast<int>(random(0.0f, 7.999f))];
    made.flip = random(0.0f, 2.0f * kPi);
    made.flip_speed = random(5.0f, 13.0f);
    made.sway = random(0.0f, 2.0f * kPi);
    made.fall_speed = random(170.0f, 320.0f);
    made.flips_across = random(0.0f, 1.0f) < 0.5f;
    made.life = random(2.8f, 3.8f);
    // Posed at once, so the copy takes its own place, size and colour before the first advance.
    pose(made);
    pieces_.push_back(made);
  }
}

void UiConfetti::pose(Piece& piece) const {
  engine::GameObject* object = piece.object.get();
  if (!object) return;
  const float turn = std::abs(std::cos(piece.flip));
  if (auto* rect = object->get_component<engine::RectTransform>()) {
    rect->anchor_min = rect->anchor_max = {0.0f, 0.0f};
    rect->anchored_position = piece.position;
    // The swinging side never falls below 15 percent: a width of 40 runs between 40 and 6.
    rect->size_delta = piece.flips_across ? glm::vec2(piece.size.x * (0.15f + 0.85f * turn), piece.size.y)
                                          : glm::vec2(piece.size.x, piece.size.y * (0.15f + 0.85f * turn));
  }
  if (auto* image = object->get_component<engine::Image>()) {
    const float shade = 0.72f + 0.28f * turn;  // the card catches the light as it turns
    // Opaque until the last 0.6 seconds; with 0.3 seconds left the alpha is 0.5.
    const float fade = std::clamp((piece.life - piece.age) / kFadeSeconds, 0.0f, 1.0f);
    image->color = engine::Color(piece.color.r * shade, piece.color.g * shade, piece.color.b * shade, fade);
  }
}

void UiConfetti::advance(engine::Scene& scene, float seconds) {
  if (pieces_.empty() || seconds <= 0.0f) return;
  // The exponential makes the drag factor over a span the same however many frames divide it.
  const float drag = std::exp(-kDrag * seconds);
  for (Piece& piece : pieces_) {
    piece.age += seconds;
    piece.velocity.y -= kGravity * seconds;
    piece.velocity *= drag;
    // Only the fall is capped, after gravity and drag; the upward launch speed is left alone.
    piece.velocity.y = std::max(piece.velocity.y, -piece.fall_speed);
    piece.flip += piece.flip_speed * seconds;
    piece.sway += 2.6f * seconds;
    const float sway = piece.velocity.y < 0.0f ? 70.0f * std::sin(piece.sway) : 0.0f;
    piece.position += (piece.velocity + glm::vec2(sway, 0.0f)) * seconds;
    pose(piece);
  }
  // Decides and destroys in one go: remove_if calls it exactly once per piece, so each dropped
  // copy is destroyed once. A piece whose object is already gone is dropped too.
  auto over = [&](const Piece& piece) {
    if (piece.object && piece.age < piece.life && piece.position.y > -60.0f) return false;
    if (piece.object) scene.destroy(piece.object);
    return true;
  };
  pieces_.erase(std::remove_if(pieces_.begin(), pieces_.end(), over), pieces_.end());
}

void UiConfetti::clear(engine::Scene& scene) {
  for (const Piece& piece : pieces_)
    if (piece.object) scene.destroy(piece.object);
  pieces_.clear();
}

}  // namespace game
