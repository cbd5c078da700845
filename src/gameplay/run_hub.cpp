// The per-scene table from hub objects to their registered RunHub. Entries leave the table when
// the RunHub goes (with its hub component, at the latest when its object is destroyed), so a
// lookup through a handle never returns a hub of a destroyed object.
#include "gameplay/run_hub.h"

#include <map>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace game {

namespace {

struct RunHubDirectory {
  std::map<const engine::GameObject*, RunHub*> hubs;
};

}  // namespace

void RunHub::register_for(engine::GameObject& hub_object) {
  if (hub_object_ == &hub_object) return;
  unregister();
  scene_ = &hub_object.scene();
  hub_object_ = &hub_object;
  scene_->extension<RunHubDirectory>().hubs[hub_object_] = this;
}

RunHub::~RunHub() { unregister(); }

void RunHub::unregister() {
  if (scene_ == nullptr) return;
  auto& hubs = scene_->extension<RunHubDirectory>().hubs;
  auto found = hubs.find(hub_object_);
  if (found != hubs.end() && found->second == this) hubs.erase(found);
  scene_ = nullptr;
  hub_object_ = nullptr;
}

RunHub* run_hub_of(const engine::ObjectRef& hub_object) {
  engine::GameObject* object = hub_object.get();
  if (object == nullptr) return nullptr;
  auto& hubs = object->scene().extension<RunHubDirectory>().hubs;
  auto found = hubs.find(object);
  return found == hubs.end() ? nullptr : found->second;
}

}  // namespace game
