// The ducks' reactions. The squash is a damped oscillation of the model's height (the width
// following the other way), the wobble a damped roll; the pop a damped overshoot of its size.
// Each is multiplied by (1 - t / duration) so that it meets rest exactly at its end.
#include "gameplay/duckfeedback.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace game {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kPlaneSize = 10.0f;  // the "plane" mesh's side: ripple scales are diameters / 10

}  // namespace

duckfeedback::Pose duckfeedback::squash_at(float seconds) const {
  if (seconds >= squash_seconds || seconds < 0.0f) return {};
  const float fade = 1.0f - seconds / squash_seconds;
  const float bounce = std::exp(-6.0f * seconds) * fade * std::cos(17.0f * seconds);
  Pose pose;
  // Seen from above, a squash shows as the duck going flat and wide; the wobble as a shake of
  // her body from side to side.
  pose.scale = {1.0f + 0.38f * bounce, 1.0f - 0.42f * bounce, 1.0f + 0.12f * bounce};
  const float wobble = std::exp(-4.0f * seconds) * fade;
  pose.roll = 16.0f * wobble * std::sin(21.0f * seconds);
  pose.yaw = 14.0f * wobble * std::sin(16.0f * seconds + 0.8f);
  return pose;
}

duckfeedback::Pose duckfeedback::pop_at(float seconds) const {
  if (seconds >= pop_seconds || seconds < 0.0f) return {};
  const float fade = 1.0f - seconds / pop_seconds;
  Pose pose;
  pose.scale = glm::vec3(1.0f + 0.75f * std::exp(-7.0f * seconds) * std::sin(15.0f * seconds) * fade);
  constexpr float kHopSeconds = 0.3f;
  if (seconds < kHopSeconds) pose.lift = 0.22f * std::sin(kPi * seconds / kHopSeconds);
  return pose;
}

float duckfeedback::random(float low, float high) {
  // xorshift32: cheap, and apart from the scene's random source, which the game's course uses.
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  return low + (high - low) * static_cast<float>(random_state_ >> 8) / static_cast<float>(1u << 24);
}

void duckfeedback::on_feedback(const FeedbackEvent& event) {
  switch (event.kind) {
    case FeedbackKind::knock:
      play(event.subject, Motion::squash);
      break;
    case FeedbackKind::duckling_joined:
      play(event.subject, Motion::pop);
      if (engine::GameObject* duckling = event.subject.get())
        ring(duckling->transform().position(), 0.3f, 1.5f, 0.6f, 0.85f);
      break;
    case FeedbackKind::lasting_trap:
      if (engine::GameObject* duck = event.subject.get()) splash(duck->transform().position());
      break;
    default:
      break;
  }
}

void duckfeedback::play(const engine::ObjectRef& object, Motion motion) {
  engine::GameObject* target = object.get();
  if (!target) return;
  for (Body& body : bodies_)
    if (body.object == object) {  // again while it plays: from the start, on the pose it had before
      body.motion = motion;
      body.elapsed = 0.0f;
      return;
    }
  Body body{object, motion, {}, 0.0f};
  body.pose.take(*target);
  bodies_.push_back(std::move(body));
}

void duckfeedback::ring(glm::vec3 where, float from, float to, float seconds, float alpha) {
  MeshParticles::Launch launch;
  launch.position = {where.x, water_height, where.z};
  launch.life = seconds;
  launch.start_scale = glm::vec3(from / kPlaneSize, 1.0f, from / kPlaneSize);
  launch.end_scale = glm::vec3(to / kPlaneSize, 1.0f, to / kPlaneSize);
  launch.start_alpha = alpha;
  launch.end_alpha = 0.0f;
  particles_.spawn(scene(), ripple, launch);
}

void duckfeedback::splash(glm::vec3 where) {
  ring(where, 0.6f, 4.4f, 0.8f, 0.95f);
  ring(where, 0.3f, 2.6f, 0.6f, 0.8f);
  for (int32_t i = 0; i < splash_droplets; ++i) {
    const float angle = random(0.0f, 2.0f * kPi);
    const glm::vec3 out{std::cos(angle), 0.0f, std::sin(angle)};
    const float size = random(0.14f, 0.3f);
    MeshParticles::Launch launch;
    launch.position = glm::vec3(where.x, water_height + 0.1f, where.z) + out * random(0.1f, 0.4f);
    launch.velocity = out * random(1.2f, 3.4f) + glm::vec3(0.0f, random(3.5f, 7.5f), 0.0f);
    launch.gravity = 13.0f;
    launch.life = random(0.8f, 1.2f);
    launch.start_scale = glm::vec3(size);
    launch.end_scale = glm::vec3(size * 0.3f);
    launch.floor = water_height - 0.05f;
    particles_.spawn(scene(), droplet, launch);
  }
}

void duckfeedback::update() {
  const float dt = scene().clock().delta_time();
  if (dt <= 0.0f) return;
  particles_.advance(scene(), dt);
  for (Body& body : bodies_) {
    body.elapsed += dt;
    const float duration = body.motion == Motion::squash ? squash_seconds : pop_seconds;
    if (body.elapsed >= duration) continue;
    const Pose pose = body.motion == Motion::squash ? squash_at(body.elapsed) : pop_at(body.elapsed);
    body.pose.apply(pose.scale, pose.roll, pose.yaw, pose.lift);
  }
  auto done = [&](Body& body) {
    const float duration = body.motion == Motion::squash ? squash_seconds : pop_seconds;
    if (body.object && body.elapsed < duration) return false;
    body.pose.release();
    return true;
  };
  bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), done), bodies_.end());
}

void duckfeedback::on_destroy() {
  for (Body& body : bodies_) body.pose.release();
  bodies_.clear();
  particles_.clear(scene());
  FeedbackEffect::on_destroy();
}

void duckfeedback::visit_fields(engine::FieldVisitor& v) {
  v.field("droplet", droplet);
  v.field("ripple", ripple);
  v.field("water_height", water_height);
  v.field("squash_seconds", squash_seconds);
  v.field("pop_seconds", pop_seconds);
  v.field("splash_droplets", splash_droplets);
}

}  // namespace game
