// The physics step: mirror what code changed (transforms, fields, enabled flags) into Bullet,
// advance Bullet by one step, write the bodies' poses back and collect the trigger pairs.
// Components only mark records; every change to Bullet's world happens here, between steps, so
// a hook may add, remove or switch colliders at any time.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_shape.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

constexpr float kGravity = -9.81f;
// Stands in for a body's shape while none of its colliders is enabled; such a body keeps moving
// but is in no broadphase group, so it overlaps nothing.
constexpr float kPlaceholderRadius = 0.01f;

constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kStaticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;

btVector3 to_bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion to_bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 to_glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat to_glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

btVector3 factor_of(bool freeze_x, bool freeze_y, bool freeze_z) {
  return {freeze_x ? 0.0f : 1.0f, freeze_y ? 0.0f : 1.0f, freeze_z ? 0.0f : 1.0f};
}

bool live(const Component& component) {
  return component.is_active_and_enabled() && !component.object().is_being_destroyed();
}

}  // namespace

// ---- World and registration --------------------------------------------------------------------

PhysicsWorld::Impl::Impl(Scene& owner) : scene(owner) {
  world.setGravity(btVector3(0, kGravity, 0));
  // Only active objects (the bodies) need new bounds each step; static colliders are refreshed
  // by hand when code moves them.
  world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::Impl::~Impl() {
  for (auto& record : colliders)
    if (record && record->in_world) world.removeCollisionObject(record->object.get());
  for (auto& record : bodies)
    if (record && record->in_world) world.removeRigidBody(record->body.get());
}

PhysicsWorld& PhysicsWorld::of(Scene& scene) { return scene.component_system<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::fixed_step_stage(float fixed_delta) {
  step(fixed_delta);
  dispatch_trigger_entries();
}

void PhysicsWorld::add_collider(Collider& collider) {
  if (collider.physics_handle || collider.object().is_template()) return;
  auto record = std::make_unique<ColliderRecord>();
  record->collider = &collider;
  record->transform = &collider.object().transform();
  record->kind = dynamic_cast<SphereCollider*>(&collider) ? ShapeKind::sphere : ShapeKind::box;
  record->serial = ++impl_->next_serial;
  record->object = std::make_unique<btCollisionObject>();
  record->object->setUserPointer(record.get());
  record->object->setUserIndex(kColliderRecord);
  collider.physics_handle = record.get();
  impl_->colliders.push_back(std::move(record));
  impl_->relink_needed = true;
}

void PhysicsWorld::remove_collider(Collider& collider) {
  ColliderRecord* record = record_of(collider);
  if (!record) return;
  if (record->in_world) impl_->world.removeCollisionObject(record->object.get());
  if (BodyRecord* body = record->body) {
    // The body's shape still holds this part; the next step rebuilds it without.
    body->parts.clear();
    body->part_keys.clear();
  }
  impl_->forget_pairs_of(record->serial);
  collider.physics_handle = nullptr;
  for (auto& slot : impl_->colliders)
    if (slot.get() == record) slot.reset();
  impl_->relink_needed = true;
  impl_->compaction_needed = true;
}

void PhysicsWorld::add_body(Rigidbody& rigidbody) {
  if (rigidbody.physics_handle || rigidbody.object().is_template()) return;
  auto record = std::make_unique<BodyRecord>();
  record->rigidbody = &rigidbody;
  record->shape = std::make_unique<btSphereShape>(kPlaceholderRadius);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, record->shape.get());
  info.m_friction = 0.0f;
  record->body = std::make_unique<btRigidBody>(info);
  record->body->setUserPointer(record.get());
  record->body->setUserIndex(kBodyRecord);
  record->body->setActivationState(DISABLE_DEACTIVATION);
  // Gravity is set per body from use_gravity, never by the world.
  record->body->setFlags(record->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  record->body->setDamping(0.0f, 0.0f);  // drag is applied by sync_body
  rigidbody.physics_handle = record.get();
  impl_->bodies.push_back(std::move(record));
  impl_->relink_needed = true;
}

void PhysicsWorld::remove_body(Rigidbody& rigidbody) {
  BodyRecord* record = record_of(rigidbody);
  if (!record) return;
  if (record->in_world) impl_->world.removeRigidBody(record->body.get());
  for (ColliderRecord* part : record->parts) impl_->forget_pairs_of(part->serial);
  for (auto& collider : impl_->colliders)
    if (collider && collider->body == record) collider->body = nullptr;
  rigidbody.physics_handle = nullptr;
  for (auto& slot : impl_->bodies)
    if (slot.get() == record) slot.reset();
  impl_->relink_needed = true;
  impl_->compaction_needed = true;
}

// ---- Mirroring into Bullet ---------------------------------------------------------------------

// Decides for every collider whether it is part of a body (the object's rigid body) or a
// standalone collision object. Runs only after components were added or removed.
void PhysicsWorld::Impl::relink() {
  if (compaction_needed) {
    std::erase(colliders, nullptr);
    std::erase(bodies, nullptr);
    compaction_needed = false;
  }
  for (auto& record : colliders) {
    Rigidbody* rigidbody = record->collider->object().get_component<Rigidbody>();
    BodyRecord* body = rigidbody ? record_of(*rigidbody) : nullptr;
    if (body == record->body) continue;
    if (record->body) {
      record->body->parts.clear();
      record->body->part_keys.clear();
    }
    if (body && record->in_world) {
      world.removeCollisionObject(record->object.get());
      record->in_world = false;
    }
    forget_pairs_of(record->serial);
    record->body = body;
    record->has_shape = false;
    record->live_known = false;
    record->synced_version = ~uint64_t{0};
  }
  relink_needed = false;
}

void PhysicsWorld::Impl::rebuild_body_shape(BodyRecord& record) {
  record.child_shapes.clear();
  record.compound = false;
  if (scratch_parts.empty()) {
    record.shape = std::make_unique<btSphereShape>(kPlaceholderRadius);
  } else if (scratch_parts.size() == 1 && shape_offset(scratch_keys[0]).fuzzyZero()) {
    record.shape = make_shape(scratch_keys[0]);
  } else {
    auto compound = std::make_unique<btCompoundShape>(/*enableDynamicAabbTree=*/false);
    for (const ShapeKey& key : scratch_keys) {
      record.child_shapes.push_back(make_shape(key));
      btTransform local;
      local.setIdentity();
      local.setOrigin(shape_offset(key));
      compound->addChildShape(local, record.child_shapes.back().get());
    }
    record.shape = std::move(compound);
    record.compound = true;
  }
  record.body->setCollisionShape(record.shape.get());
  record.parts = scratch_parts;
  record.part_keys = scratch_keys;
  for (size_t i = 0; i < scratch_parts.size(); ++i) scratch_parts[i]->key = scratch_keys[i];
}

void PhysicsWorld::Impl::sync_body(BodyRecord& record, float dt) {
  Rigidbody& rigidbody = *record.rigidbody;
  GameObject& object = rigidbody.object();
  btRigidBody& body = *record.body;
  const bool in_world = live(rigidbody);

  // The enabled colliders of the object make the body's shape.
  scratch_parts.clear();
  scratch_keys.clear();
  const glm::vec3 scale = object.transform().lossy_scale();
  for (const auto& component : object.components()) {
    if (!component->type().is_a<Collider>(*component)) continue;  // learnt once per type
    auto* collider = static_cast<Collider*>(component.get());
    ColliderRecord* part = record_of(*collider);
    if (!part || part->body != &record) continue;
    if (part->toggled || record.toggled) {
      forget_pairs_of(part->serial);
      part->toggled = false;
    }
    if (!live(*collider)) continue;
    scratch_parts.push_back(part);
    scratch_keys.push_back(shape_key_of(*part, scale));
  }
  record.toggled = false;

  const bool shape_changed = scratch_parts != record.parts || scratch_keys != record.part_keys;
  const bool kinematic = rigidbody.is_kinematic;
  const bool all_triggers = std::all_of(scratch_keys.begin(), scratch_keys.end(),
                                        [](const ShapeKey& key) { return key.is_trigger; });
  const int group = scratch_parts.empty() ? 0 : (kinematic ? kKinematicGroup : kDynamicGroup);
  const int mask = scratch_parts.empty() ? 0 : btBroadphaseProxy::AllFilter;

  const float mass = kinematic ? 0.0f : std::max(rigidbody.mass, kMinimumMass);
  auto apply_mass = [&] {
    // Mass 0 marks the body static for Bullet, so this also runs before every re-adding.
    btVector3 inertia(0, 0, 0);
    if (mass > 0.0f) record.shape->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
    body.updateInertiaTensor();
    record.applied_mass = mass;
  };
  if (shape_changed || kinematic != record.applied_kinematic || group != record.group ||
      mask != record.mask || in_world != record.in_world) {
    if (record.in_world) world.removeRigidBody(&body);
    record.in_world = false;
    if (shape_changed) rebuild_body_shape(record);
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (all_triggers) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body.setCollisionFlags(flags);
    apply_mass();
    record.applied_kinematic = kinematic;
    record.group = group;
    record.mask = mask;
    if (in_world) {
      world.addRigidBody(&body, group, mask);
      record.in_world = true;
    }
  } else if (mass != record.applied_mass) {
    apply_mass();
  }
  if (rigidbody.use_gravity != record.applied_gravity) {
    body.setGravity(btVector3(0, rigidbody.use_gravity ? kGravity : 0.0f, 0));
    record.applied_gravity = rigidbody.use_gravity;
  }
  const btVector3 linear_factor =
      factor_of(rigidbody.freeze_position_x, rigidbody.freeze_position_y, rigidbody.freeze_position_z);
  const btVector3 angular_factor =
      factor_of(rigidbody.freeze_rotation_x, rigidbody.freeze_rotation_y, rigidbody.freeze_rotation_z);
  body.setLinearFactor(linear_factor);
  body.setAngularFactor(angular_factor);

  // A pose written by code since the last step wins over Bullet's.
  const uint64_t version = object.transform().version();
  if (version != record.synced_version) {
    btTransform pose(to_bt(object.transform().rotation()), to_bt(object.transform().position()));
    body.setWorldTransform(pose);
    if (!kinematic) body.setInterpolationWorldTransform(pose);
    record.synced_version = version;
  }

  if (!record.in_world || kinematic) {
    rigidbody.pending_velocity_change = glm::vec3(0.0f);
    return;
  }
  // Velocity changes of this step, then drag: v *= max(0, 1 - drag * dt).
  btVector3 velocity = body.getLinearVelocity() + to_bt(rigidbody.pending_velocity_change);
  rigidbody.pending_velocity_change = glm::vec3(0.0f);
  velocity *= std::max(0.0f, 1.0f - rigidbody.drag * dt);
  body.setLinearVelocity(velocity * linear_factor);
  btVector3 spin = body.getAngularVelocity() * std::max(0.0f, 1.0f - rigidbody.angular_drag * dt);
  body.setAngularVelocity(spin * angular_factor);
  record.position_before_step = body.getWorldTransform().getOrigin();
}

void PhysicsWorld::Impl::sync_collider(ColliderRecord& record) {
  Collider& collider = *record.collider;
  // Whether it takes part changes only through its enabled flag and its object's activity, and
  // both report it: the flag is worked out again only then, which keeps this per-step walk short.
  if (record.toggled || !record.live_known) {
    if (record.toggled) forget_pairs_of(record.serial);
    record.toggled = false;
    record.live = collider.is_active_and_enabled();
    record.live_known = true;
  }
  if (!record.live) {
    if (record.in_world) {
      world.removeCollisionObject(record.object.get());
      record.in_world = false;
    }
    return;
  }
  Transform& transform = *record.transform;
  const uint64_t version = transform.version();
  bool moved = version != record.synced_version;
  if (moved) record.scale = transform.lossy_scale();
  const ShapeKey key = shape_key_of(record, record.scale);
  if (!record.has_shape || !(key == record.key)) {
    // Bullet caches collision algorithms per pair and shape type: take the object out first.
    if (record.in_world) {
      world.removeCollisionObject(record.object.get());
      record.in_world = false;
    }
    record.shape = make_shape(key);
    record.object->setCollisionShape(record.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (key.is_trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    record.object->setCollisionFlags(flags);
    record.key = key;
    record.has_shape = true;
    moved = true;
  }
  btTransform pose = record.object->getWorldTransform();
  if (moved) {
    const glm::quat rotation = transform.rotation();
    const glm::vec3 origin = transform.position() + rotation * (key.center * key.scale);
    pose = btTransform(to_bt(rotation), to_bt(origin));
    record.object->setWorldTransform(pose);
    record.synced_version = version;
  }
  // A trigger box's broadphase bounds are the cube around its bounding sphere, which no turn
  // changes: a spinning trigger keeps its place in the broadphase, and the narrow phase still
  // decides every overlap on the real box.
  const bool turning_free = key.is_trigger && key.kind == ShapeKind::box;
  auto bounds = [&](btVector3& aabb_min, btVector3& aabb_max) {
    if (!turning_free) {
      record.shape->getAabb(pose, aabb_min, aabb_max);
      return;
    }
    const btScalar radius =
        static_cast<const btBoxShape*>(record.shape.get())->getHalfExtentsWithMargin().length() +
        gContactBreakingThreshold;
    const btVector3 reach(radius, radius, radius);
    aabb_min = pose.getOrigin() - reach;
    aabb_max = pose.getOrigin() + reach;
  };
  if (!record.in_world) {
    world.addCollisionObject(record.object.get(), kStaticGroup, kStaticMask);
    record.object->setActivationState(ISLAND_SLEEPING);
    bounds(record.aabb_min, record.aabb_max);
    if (turning_free)
      broadphase.setAabb(record.object->getBroadphaseHandle(), record.aabb_min, record.aabb_max, &dispatcher);
    record.in_world = true;
  } else if (moved) {
    // A turning sphere keeps its bounds; only a real change goes to the broadphase.
    btVector3 aabb_min, aabb_max;
    bounds(aabb_min, aabb_max);
    if (aabb_min != record.aabb_min || aabb_max != record.aabb_max) {
      if (turning_free)
        broadphase.setAabb(record.object->getBroadphaseHandle(), aabb_min, aabb_max, &dispatcher);
      else
        world.updateSingleAabb(record.object.get());
      record.aabb_min = aabb_min;
      record.aabb_max = aabb_max;
    }
  }
}

void PhysicsWorld::Impl::write_back(BodyRecord& record) {
  Rigidbody& rigidbody = *record.rigidbody;
  btRigidBody& body = *record.body;
  btTransform& pose = body.getWorldTransform();
  btVector3 origin = pose.getOrigin();
  const btVector3& before = record.position_before_step;
  if (rigidbody.freeze_position_x) origin.setX(before.x());
  if (rigidbody.freeze_position_y) origin.setY(before.y());
  if (rigidbody.freeze_position_z) origin.setZ(before.z());
  pose.setOrigin(origin);
  body.setLinearVelocity(body.getLinearVelocity() * body.getLinearFactor());
  body.setAngularVelocity(body.getAngularVelocity() * body.getAngularFactor());

  Transform& transform = rigidbody.transform();
  transform.set_position(to_glm(origin));
  const bool rotation_frozen =
      rigidbody.freeze_rotation_x && rigidbody.freeze_rotation_y && rigidbody.freeze_rotation_z;
  if (rotation_frozen)
    pose.setRotation(to_bt(transform.rotation()));  // keeps a heading set by code exact
  else
    transform.set_rotation(to_glm(pose.getRotation()));
  body.setInterpolationWorldTransform(pose);
  record.synced_version = transform.version();
}

// ---- The step ----------------------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
  Impl& impl = *impl_;
  if (impl.relink_needed) impl.relink();
  for (size_t i = 0; i < impl.bodies.size(); ++i)
    if (BodyRecord* body = impl.bodies[i].get()) impl.sync_body(*body, dt);
  // This walk is bound by memory (a course has hundreds of colliders, each a separate component
  // and transform): the next ones are fetched while the current one is checked.
  const size_t count = impl.colliders.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + 2 < count) __builtin_prefetch(impl.colliders[i + 2].get());
    if (i + 1 < count)
      if (const ColliderRecord* next = impl.colliders[i + 1].get()) {
        __builtin_prefetch(next->collider);
        __builtin_prefetch(next->transform);
        __builtin_prefetch(reinterpret_cast<const char*>(next->transform) + 64);
      }
    ColliderRecord* collider = impl.colliders[i].get();
    if (collider && !collider->body) impl.sync_collider(*collider);
  }

  impl.world.stepSimulation(dt, 0, dt);

  for (auto& body : impl.bodies)
    if (body && body->in_world && !body->applied_kinematic) impl.write_back(*body);
  impl.collect_pairs();
}

}  // namespace engine
