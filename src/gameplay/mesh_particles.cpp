// Particle motion: explicit Euler steps on the frame's game time, scale and tint eased over the
// life. The tint goes to every renderer of the copy (a particle may be made of several meshes).
#include "gameplay/mesh_particles.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/render/mesh_renderer.h"

namespace game {
namespace {

// Recurses through the whole subtree and writes only alpha, so each mesh keeps its own tint
// colour.
void tint_alpha(engine::GameObject& object, float alpha) {
  for (auto* renderer : object.get_components<engine::MeshRenderer>()) renderer->color_tint.a = alpha;
  for (engine::Transform* child : object.transform().children()) tint_alpha(child->object(), alpha);
}

}  // namespace

// The launch is stored unchanged as the particle's parameters, while position and velocity are
// copied out of it as running state. Both failure returns come before the push, so a failed spawn
// leaves the list as it was.
bool MeshParticles::spawn(engine::Scene& scene, const engine::ObjectRef& original, const Launch& launch) {
  if (!original) return false;
  engine::ObjectRef copy = scene.instantiate(original, launch.position, engine::quat_identity());
  if (!copy) return false;
  particles_.push_back({copy, launch, launch.position, launch.velocity, 0.0f});
  // Posing at age 0 gives the copy its start scale and alpha before the first advance.
  pose(particles_.back());
  return true;
}

void MeshParticles::pose(const Particle& particle) {
  engine::GameObject* object = particle.object.get();
  if (!object) return;
  const Launch& launch = particle.launch;
  // The lower bound on life prevents division by zero, and the clamp holds the end values once age
  // passes life.
  const float t = std::clamp(particle.age / std::max(launch.life, 1e-3f), 0.0f, 1.0f);
  // Quadratic ease-out for scale only: at t = 0.5 it gives 0.75, so a scale going from 1 to 3 is
  // already 2.5. Alpha below uses plain t.
  const float eased = 1.0f - (1.0f - t) * (1.0f - t);
  object->transform().set_position(particle.position);
  object->transform().set_local_scale(glm::mix(launch.start_scale, launch.end_scale, eased));
  if (launch.start_alpha < 1.0f || launch.end_alpha < 1.0f)
    tint_alpha(*object, launch.start_alpha + (launch.end_alpha - launch.start_alpha) * t);
}

void MeshParticles::advance(engine::Scene& scene, float seconds) {
  if (particles_.empty() || seconds <= 0.0f) return;
  for (Particle& particle : particles_) {
    particle.age += seconds;
    // Velocity changes before position: with gravity 10, upward speed 2 and a 0.1 s step, speed
    // drops to 1 and the particle rises 0.1.
    particle.velocity.y -= particle.launch.gravity * seconds;
    particle.position += particle.velocity * seconds;
    pose(particle);
  }
  // The predicate also destroys the copy, which works because remove_if tests each particle
  // exactly once. A particle whose object is already gone is simply dropped.
  auto over = [&](const Particle& particle) {
    // Requiring downward motion lets a particle launched from below its floor rise first.
    const bool sunk = particle.velocity.y < 0.0f && particle.position.y < particle.launch.floor;
    if (particle.object && particle.age < particle.launch.life && !sunk) return false;
    if (particle.object) scene.destroy(particle.object);
    return true;
  };
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(), over), particles_.end());
}

void MeshParticles::clear(engine::Scene& scene) {
  for (const Particle& particle : particles_)
    if (particle.object) scene.destroy(particle.object);
  particles_.clear();
}

}  // namespace game
