// The per-scene table from hub objects to their registered RunHub, keyed by the object's handle
// (slot and generation), so an entry never answers for a later object in the same slot. Entries
// leave the table when their RunHub goes (for the hub, with its component and so at the latest
// when its object is destroyed).
#include "gameplay/run_hub.h"

#include <map>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace game {

namespace {

using HandleKey = std::pair<uint32_t, uint32_t>;  // slot index, generation

HandleKey key_of(const engine::ObjectRef& ref) { return {ref.index(), ref.generation()}; }

struct RunHubDirectory {
  std::map<HandleKey, RunHub*> hubs;
};

}  // namespace

void RunHub::register_for(engine::GameObject& hub_object) {
  if (hub_object_ == hub_object.ref()) return;
  unregister();
  scene_ = &hub_object.scene();
  hub_object_ = hub_object.ref();
  scene_->extension<RunHubDirectory>().hubs[key_of(hub_object_)] = this;
}

RunHub::~RunHub() { unregister(); }

void RunHub::unregister() {
  if (scene_ == nullptr) return;
  auto& hubs = scene_->extension<RunHubDirectory>().hubs;
  auto found = hubs.find(key_of(hub_object_));
  if (found != hubs.end() && found->second == this) hubs.erase(found);
  scene_ = nullptr;
  hub_object_ = {};
}

RunHub* run_hub_of(const engine::ObjectRef& hub_object) {
  engine::GameObject* object = hub_object.get();
  if (object == nullptr) return nullptr;
  auto& hubs = object->scene().extension<RunHubDirectory>().hubs;
  auto found = hubs.find(key_of(hub_object));
  return found == hubs.end() ? nullptr : found->second;
}

}  // namespace game
