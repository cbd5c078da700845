// Shows or hides the saving marker from what the backend client says of its waiting writes.
#include "game/saving_marker.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "platform/backend/backend_client.h"

namespace game {

void saving_marker::visit_fields(engine::FieldVisitor& v) { v.field("marker", marker); }

void saving_marker::update() {
  const auto* client = scene().services().get<platform::BackendClient>();
  const platform::PendingWrites pending = client ? client->pending_writes() : platform::PendingWrites{};
  const double now = scene().clock().time();
  if (pending.count == 0) {
    waiting_since_.reset();
  } else if (!waiting_since_) {
    waiting_since_ = now;
  }
  const bool show = pending.count > 0 && (pending.retrying || now - *waiting_since_ >= kShowAfterSeconds);
  if (marker && marker->active_self() != show) marker->set_active(show);
}

}  // namespace game
