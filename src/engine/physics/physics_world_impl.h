// The state behind PhysicsWorld (internal to src/engine/physics): the Bullet world, the records
// of every world collider and body in creation order, and the trigger-pair bookkeeping.
//
// Broadphase groups: dynamic bodies collide with everything; kinematic bodies likewise; colliders
// without a rigid body are "static" (they follow their transform when code moves them) and never
// pair with each other, so two of them never report an entry and the broadphase skips them. Static
// colliders are parked as sleeping objects, so Bullet refreshes only the bounds of moving ones.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/physics_records.h"
#include "engine/physics/physics_world.h"

namespace engine {

class Scene;

struct PhysicsWorld::Impl {
  explicit Impl(Scene& owner);
  ~Impl();

  // A trigger pair: `first` is the trigger side (the lower serial when both are triggers).
  struct Pair {
    uint64_t key;
    ColliderRecord* first;
    ColliderRecord* second;
  };

  void relink();
  void sync_body(BodyRecord& record, float dt);
  void rebuild_body_shape(BodyRecord& record);
  void sync_collider(ColliderRecord& record);
  void write_back(BodyRecord& record);
  void collect_pairs();
  void forget_pairs_of(uint32_t serial);

  Scene& scene;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

  std::vector<std::unique_ptr<ColliderRecord>> colliders;  // creation order; null once removed
  std::vector<std::unique_ptr<BodyRecord>> bodies;         // creation order; null once removed
  bool relink_needed = false;
  bool compaction_needed = false;
  uint32_t next_serial = 0;

  std::vector<uint64_t> previous_pairs;  // sorted keys of the last step's overlaps
  std::vector<uint64_t> current_keys;
  std::vector<Pair> current_pairs;
  std::vector<Pair> new_pairs;  // entries of the last step, in key order
  std::vector<Pair> dispatching;

  // Reused every step so that a step allocates nothing in the steady state.
  std::vector<ColliderRecord*> scratch_parts;
  std::vector<ShapeKey> scratch_keys;
};

inline uint64_t pair_key(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
}

}  // namespace engine
