// Run progress: the mother duck's z between the run's start and the finish line, drawn by moving
// UI anchors, so the bar's look (track, fill, marker) is all scene content.
#include "gameplay/run_progress.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace game {

float run_progress::progress() const {
  const engine::GameObject* duck = player.get();
  const engine::GameObject* finish = finish_line.get();
  if (!duck || !finish) return 0.0f;
  const float length = finish->transform().position().z - start_z;
  if (length <= 0.0f) return 0.0f;
  return std::clamp((duck->transform().position().z - start_z) / length, 0.0f, 1.0f);
}

void run_progress::update() {
  const bool running = steering && steering->active_in_hierarchy();
  if (bar && bar->active_self() != running) bar->set_active(running);
  if (!running) return;
  const float done = progress();
  if (auto* rect = fill ? fill->get_component<engine::RectTransform>() : nullptr) rect->anchor_max.x = done;
  if (auto* rect = marker ? marker->get_component<engine::RectTransform>() : nullptr)
    rect->anchor_min.x = rect->anchor_max.x = done;
}

void run_progress::visit_fields(engine::FieldVisitor& v) {
  v.field("player", player);
  v.field("finish_line", finish_line);
  v.field("steering", steering);
  v.field("bar", bar);
  v.field("fill", fill);
  v.field("marker", marker);
  v.field("start_z", start_z);
}

}  // namespace game
