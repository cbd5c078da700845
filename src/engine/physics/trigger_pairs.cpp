// Trigger entries. After each step every contact manifold of Bullet's dispatcher with a point at
// distance <= 0 gives an overlapping pair of colliders (a compound body's part is found by the
// point's child index). Pairs with a trigger on one side and a rigid body on at least one side
// are kept, as sorted keys of the two colliders' serial numbers; the keys missing from the step
// before are the entries. A collider that is switched off, deactivated or removed loses its keys,
// so leaving and coming back, or switching it on again, is a new entry.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"

namespace engine {

namespace {

// The collider of `object` that a contact point's child index names.
ColliderRecord* collider_at(const btCollisionObject* object, int child_index) {
  if (object->getUserIndex() == kColliderRecord)
    return static_cast<ColliderRecord*>(object->getUserPointer());
  auto* body = static_cast<BodyRecord*>(object->getUserPointer());
  if (body->parts.empty()) return nullptr;
  if (!body->compound) return body->parts.front();
  if (child_index < 0 || static_cast<size_t>(child_index) >= body->parts.size()) return nullptr;
  return body->parts[child_index];
}

bool still_overlapping(const Collider& collider) {
  return collider.is_active_and_enabled() && !collider.object().is_being_destroyed();
}

// Runs the trigger-entry hooks of the started, running components of `object`. Walks by index
// up to the count at the start, since a hook may add components to its own object.
void notify(GameObject& object, Collider& other) {
  const size_t count = object.components().size();
  for (size_t i = 0; i < count; ++i) {
    Component& component = *object.components()[i];
    if (component.type().has_trigger_enter && component.started() && component.is_active_and_enabled())
      component.on_trigger_enter(other);
  }
}

}  // namespace

void PhysicsWorld::Impl::collect_pairs() {
  current_pairs.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* object0 = manifold->getBody0();
    const btCollisionObject* object1 = manifold->getBody1();
    const bool has_body = object0->getUserIndex() == kBodyRecord || object1->getUserIndex() == kBodyRecord;
    if (!has_body) continue;
    for (int p = 0; p < manifold->getNumContacts(); ++p) {
      const btManifoldPoint& point = manifold->getContactPoint(p);
      if (point.getDistance() > 0.0f) continue;
      ColliderRecord* a = collider_at(object0, point.m_index0);
      ColliderRecord* b = collider_at(object1, point.m_index1);
      if (!a || !b || a == b) continue;
      if (!a->key.is_trigger && !b->key.is_trigger) continue;  // a solid contact, not an overlap
      if (!a->key.is_trigger || (b->key.is_trigger && b->serial < a->serial)) std::swap(a, b);
      current_pairs.push_back({pair_key(a->serial, b->serial), a, b});
    }
  }
  std::sort(current_pairs.begin(), current_pairs.end(),
            [](const Pair& x, const Pair& y) { return x.key < y.key; });
  current_pairs.erase(std::unique(current_pairs.begin(), current_pairs.end(),
                                  [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                      current_pairs.end());

  new_pairs.clear();
  current_keys.clear();
  for (const Pair& pair : current_pairs) {
    current_keys.push_back(pair.key);
    if (!std::binary_search(previous_pairs.begin(), previous_pairs.end(), pair.key))
      new_pairs.push_back(pair);
  }
  previous_pairs.swap(current_keys);
}

void PhysicsWorld::Impl::forget_pairs_of(uint32_t serial) {
  std::erase_if(previous_pairs, [serial](uint64_t key) {
    return static_cast<uint32_t>(key >> 32) == serial || static_cast<uint32_t>(key) == serial;
  });
}

void PhysicsWorld::dispatch_trigger_entries() {
  Impl& impl = *impl_;
  if (impl.new_pairs.empty()) return;
  impl.dispatching.swap(impl.new_pairs);
  impl.new_pairs.clear();
  for (const Impl::Pair& pair : impl.dispatching) {
    Collider& trigger = *pair.first->collider;
    Collider& other = *pair.second->collider;
    // An earlier entry's hook of this step may have switched one of them off: from then on it
    // overlaps nothing.
    if (!still_overlapping(trigger) || !still_overlapping(other)) continue;
    notify(trigger.object(), other);
    notify(other.object(), trigger);
  }
  impl.dispatching.clear();
}

}  // namespace engine
