// The hub's small shared helpers: reaching the backend client the app installed, and switching a
// list of objects on or off. Without an installed client the hub talks to an offline one, so
// every request takes its failure path instead of the game stopping.
#include <spdlog/spdlog.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "platform/backend/offline_backend_client.h"

namespace {

struct OfflineBackendSlot {
  std::unique_ptr<platform::OfflineBackendClient> client;
};

}  // namespace

platform::BackendClient& gamemanager::backend() const {
  if (auto* client = scene().services().get<platform::BackendClient>()) return *client;
  auto& slot = scene().extension<OfflineBackendSlot>();
  if (!slot.client) {
    spdlog::error("gamemanager: no backend client is installed; every backend request will fail");
    slot.client = std::make_unique<platform::OfflineBackendClient>(scene().tasks());
  }
  return *slot.client;
}

void gamemanager::set_object_active(const engine::ObjectRef& object, bool active) {
  if (object) object->set_active(active);
}

void gamemanager::set_all_active(const std::vector<engine::ObjectRef>& objects, bool active) {
  for (const engine::ObjectRef& object : objects) set_object_active(object, active);
}
