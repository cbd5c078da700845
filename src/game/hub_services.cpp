// The hub's small shared helpers: reaching the backend client the app installed, and switching a
// list of objects on or off. The hub knows the backend only through the platform interface: when
// there is no backend to reach, the app installs an offline client, so every request takes its
// failure path. A scene with no client at all says so once and skips its requests.
#include <spdlog/spdlog.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "game/gamemanager.h"

namespace game {

platform::BackendClient* gamemanager::backend() {
  auto* client = scene().services().get<platform::BackendClient>();
  if (client == nullptr && !reported_missing_backend_) {
    spdlog::error("gamemanager: no backend client is installed; backend requests are skipped");
    reported_missing_backend_ = true;
  }
  return client;
}

void gamemanager::set_object_active(const engine::ObjectRef& object, bool active) {
  if (object) object->set_active(active);
}

void gamemanager::set_all_active(const std::vector<engine::ObjectRef>& objects, bool active) {
  for (const engine::ObjectRef& object : objects) set_object_active(object, active);
}

}  // namespace game
