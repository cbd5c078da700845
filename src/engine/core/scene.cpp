// Object storage (slots with generations, so handles notice destruction), template copies with
// reference remapping, deferred destruction, and the component lists the frame loop walks.
#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

#include "engine/core/field_copy.h"

namespace engine {

Scene::Scene(uint64_t random_seed) : random_(random_seed) {}

Scene::~Scene() {
  // Systems (renderer, UI) may hold handles; they go first. Then every object, so that
  // components can detach from the component systems (the physics world) while they still exist.
  systems_.clear();
  // Two passes: on_destroy runs for every component while all objects are still allocated, so a
  // hook can still resolve handles to other objects. Only then is memory freed.
  for (auto& slot : slots_) {
    if (!slot.object) continue;
    for (auto& component : slot.object->components_) {
      component->destroyed_ = true;
      component->on_destroy();
    }
  }
  for (auto& slot : slots_) slot.object.reset();
  component_systems_by_type_.clear();
  component_systems_.clear();
}

// ---- Objects -----------------------------------------------------------------------------------

ObjectRef Scene::allocate(std::string name, bool is_template, ObjectRef parent) {
  uint32_t index;
  // The slot freed last is reused first. Its generation was already raised in release, so old
  // handles to the slot do not match the new object.
  if (!free_slots_.empty()) {
    index = free_slots_.back();
    free_slots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& slot = slots_[index];
  slot.object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& object = *slot.object;
  object.self_ = ObjectRef(this, index, slot.generation);
  object.is_template_ = is_template;
  creation_order_.push_back(object.self_);
  ++live_objects_;
  // An empty or stale parent handle leaves the new object a root.
  if (GameObject* p = parent.get()) object.transform_.set_parent(&p->transform(), false);
  return object.self_;
}

ObjectRef Scene::create_object(std::string name, ObjectRef parent) {
  return allocate(std::move(name), false, parent);
}

ObjectRef Scene::create_template(std::string name, ObjectRef parent) {
  return allocate(std::move(name), true, parent);
}

GameObject* Scene::resolve(const ObjectRef& ref) const {
  // The scene is compared because an index means nothing in another scene's table. A slot that was
  // freed, even if reused since, has a newer generation than the old handle.
  if (ref.scene() != this || ref.index() >= slots_.size()) return nullptr;
  const Slot& slot = slots_[ref.index()];
  return slot.generation == ref.generation() ? slot.object.get() : nullptr;
}

ObjectRef Scene::find(std::string_view name) const {
  for (const ObjectRef& ref : creation_order_) {
    const GameObject* object = resolve(ref);
    if (object && !object->is_template() && object->name() == name) return object->ref();
  }
  return {};
}

std::vector<ObjectRef> Scene::root_objects() const {
  std::vector<ObjectRef> roots;
  for (const ObjectRef& ref : creation_order_) {
    const GameObject* object = resolve(ref);
    if (object && !object->is_template() && !object->transform().parent()) roots.push_back(object->ref());
  }
  return roots;
}

std::vector<ObjectRef> Scene::root_templates() const {
  std::vector<ObjectRef> roots;
  for (const ObjectRef& ref : creation_order_) {
    const GameObject* object = resolve(ref);
    if (object && object->is_template() && !object->transform().parent()) roots.push_back(object->ref());
  }
  return roots;
}

// Pre-order, parent before children. instantiate depends on this order when it looks up the copy
// of each parent.
void Scene::collect_subtree(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (Transform* child : root.transform().children()) collect_subtree(child->object(), out);
}

// ---- Template copies ---------------------------------------------------------------------------

ObjectRef Scene::instantiate(ObjectRef original, ObjectRef parent) {
  GameObject* source = original.get();
  if (!source) return {};
  return instantiate(original, source->transform().position(), source->transform().rotation(), parent);
}

ObjectRef Scene::instantiate(ObjectRef original, glm::vec3 position, glm::quat rotation, ObjectRef parent) {
  GameObject* source_root = original.get();
  if (!source_root) return {};

  std::vector<GameObject*> sources;
  collect_subtree(*source_root, sources);

  // Objects first (pre-order, so every parent exists before its children).
  std::unordered_map<uint32_t, ObjectRef> copy_of;  // source slot index -> copy
  // These pointers stay valid while allocate grows slots_, because each object is held by a
  // unique_ptr and only that pointer moves.
  std::vector<GameObject*> copies;
  copies.reserve(sources.size());
  for (GameObject* source : sources) {
    ObjectRef copy_parent;
    // The root's copy starts without a parent and joins the requested one after the loop. For the
    // others at() finds an entry, since the walk put their parent earlier.
    if (source != source_root) copy_parent = copy_of.at(source->transform().parent()->object().ref().index());
    ObjectRef copy = allocate(source->name(), false, copy_parent);
    GameObject& object = *copy.get();
    object.active_self_ = source->active_self_;
    object.transform_.local_position_ = source->transform_.local_position_;
    object.transform_.local_rotation_ = source->transform_.local_rotation_;
    object.transform_.local_scale_ = source->transform_.local_scale_;
    copy_of.emplace(source->ref().index(), copy);
    copies.push_back(&object);
  }
  GameObject& root = *copies.front();
  // Attached before placing: position and rotation are world values, so setting them last puts the
  // root there whatever its parent's transform.
  if (GameObject* p = parent.get()) root.transform_.set_parent(&p->transform(), false);
  root.transform_.set_position(position);
  root.transform_.set_rotation(rotation);
  for (GameObject* copy : copies) copy->transform_.touch();
  root.refresh_active_in_hierarchy();
  // refresh only notifies on change; a copy that starts inactive below an active root, or the
  // other way round, is now right too, since every copy began as "active" and was refreshed.

  const RefRemap remap = [&](const ObjectRef& ref) -> ObjectRef {
    // If slots 4 and 5 were copied to 9 and 10, a reference to 5 becomes one to 10, while a
    // reference to 7 is kept. Empty and stale references have no target and pass through
    // unchanged.
    GameObject* target = ref.get();
    if (!target) return ref;
    auto found = copy_of.find(target->ref().index());
    return found != copy_of.end() ? found->second : ref;
  };

  // Components next, with their fields, then on_created once the whole tree is in place.
  std::vector<Component*> created;
  // sources and copies run in parallel, so index i pairs an object with its copy. Every copy is
  // already in copy_of, so fields can refer to objects later in the tree.
  for (size_t i = 0; i < sources.size(); ++i) {
    for (auto& source_component : sources[i]->components_) {
      Component& copy = copies[i]->add_component_internal(source_component->type());
      copy_fields(*source_component, copy, remap);
      copy.enabled_ = source_component->enabled_;
      created.push_back(&copy);
    }
  }
  // A separate loop, so a hook that follows a remapped reference finds the other copies'
  // components present and their fields filled.
  for (Component* component : created) component->on_created();
  return root.ref();
}

// ---- Destruction -------------------------------------------------------------------------------

void Scene::destroy(ObjectRef ref) {
  GameObject* object = ref.get();
  // A second call for the same object, or for a child of one already marked, stops here.
  if (!object || object->being_destroyed_) return;
  std::vector<GameObject*> subtree;
  collect_subtree(*object, subtree);
  for (GameObject* o : subtree) o->being_destroyed_ = true;
  pending_destroy_.push_back(ref);
}

void Scene::destroy_immediately(ObjectRef ref) {
  destroy(ref);
  run_destroys();
}

void Scene::run_destroys() {
  // Repeats until no hook has queued more, so a chain of destroys started in on_destroy finishes
  // within this call.
  while (!pending_destroy_.empty()) {
    std::vector<ObjectRef> batch;
    batch.swap(pending_destroy_);
    std::vector<GameObject*> doomed;
    for (const ObjectRef& ref : batch)
      if (GameObject* object = ref.get()) collect_subtree(*object, doomed);
    for (GameObject* object : doomed) {
      for (auto& component : object->components_) {
        if (component->destroyed_) continue;
        component->destroyed_ = true;
        // The scheduler keeps raw component pointers, so pending calls must be dropped before the
        // component is freed.
        scheduler_.cancel(*component);
        component->on_destroy();  // may destroy more objects: they join the next batch
      }
    }
    // Must come before release: the start, update and trigger lists hold raw pointers that would
    // dangle once the objects are gone.
    sweep_dead_components();
    for (const ObjectRef& ref : batch)
      if (GameObject* object = ref.get()) object->transform_.detach_from_parent();
    for (GameObject* object : doomed) release(*object);
  }
}

void Scene::release(GameObject& object) {
  // Copied out first, since the reset below frees object and leaves the reference dangling.
  const uint32_t index = object.ref().index();
  Slot& slot = slots_[index];
  // Children are released by the caller too; cut the links so no pointer outlives them.
  object.transform_.children_.clear();
  object.transform_.parent_ = nullptr;
  slot.object.reset();
  // A handle to slot 3 at generation 1 reads as empty once the slot moves to 2, both while the
  // slot is free and after its reuse.
  ++slot.generation;
  free_slots_.push_back(index);
  // Lowered before the size test below. With 65 entries and 32 live objects the list is compacted,
  // as 65 exceeds 64; with 33 live it is left alone.
  --live_objects_;
  // The creation-order list skips handles of destroyed objects; compact it once most are stale.
  if (creation_order_.size() > 64 && creation_order_.size() > 2 * live_objects_)
    std::erase_if(creation_order_, [this](const ObjectRef& ref) { return resolve(ref) == nullptr; });
}

void Scene::sweep_dead_components() {
  auto dead = [](Component* c) { return c->destroyed_; };
  std::erase_if(pending_start_, dead);
  std::erase_if(waiting_start_, dead);
  std::erase_if(update_components_, dead);
  std::erase_if(fixed_update_components_, dead);
  std::erase_if(trigger_components_, dead);
}

// ---- Component bookkeeping ---------------------------------------------------------------------

void Scene::register_component(Component& component) {
  // Components of templates enter none of these lists, so the frame walks do not reach them.
  if (component.object().is_template()) return;
  const ComponentType& type = component.type();
  pending_start_.push_back(&component);
  // Filed by the hooks the type has, so a walk visits only components that implement that hook.
  // Disabled and inactive ones are listed too; runs_hooks is the test that tells them apart.
  if (type.has_update) update_components_.push_back(&component);
  if (type.has_fixed_update) fixed_update_components_.push_back(&component);
  if (type.has_trigger_enter) trigger_components_.push_back(&component);
}

void Scene::component_enabled_changed(Component& component) {
  if (!component.started_) waiting_may_start_ = true;
  component.on_active_changed();
}

void Scene::object_activity_changed(GameObject& object) {
  // Covers this object's own components; children are not walked here.
  for (auto& component : object.components_) {
    if (!component->started_) waiting_may_start_ = true;
    component->on_active_changed();
  }
}

}  // namespace engine
