// The scene's list of listening effects: entries keep their object's handle, so an effect whose
// object is gone is never called, and leave the list when the effect is destroyed.
#include "gameplay/feedback_events.h"

#include <algorithm>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"

namespace game {
namespace {

struct FeedbackListeners {
  struct Entry {
    engine::ObjectRef object;
    FeedbackEffect* effect;
  };
  std::vector<Entry> entries;
};

}  // namespace

void send_feedback(engine::Scene& scene, const FeedbackEvent& event) {
  auto& listeners = scene.extension<FeedbackListeners>();
  if (listeners.entries.empty()) return;
  // A copy: an effect may create objects (and so, in principle, listeners) while it is told.
  const std::vector<FeedbackListeners::Entry> entries = listeners.entries;
  for (const auto& entry : entries)
    if (entry.object && entry.effect->is_active_and_enabled()) entry.effect->on_feedback(event);
}

bool scene_is_drawn(engine::Scene& scene) { return scene.system<engine::Renderer>() != nullptr; }

void FeedbackEffect::start() {
  if (!scene_is_drawn(scene())) {
    set_enabled(false);
    return;
  }
  scene().extension<FeedbackListeners>().entries.push_back({object().ref(), this});
  start_effect();
}

void FeedbackEffect::on_destroy() {
  auto& entries = scene().extension<FeedbackListeners>().entries;
  entries.erase(
      std::remove_if(entries.begin(), entries.end(),
                     [this](const FeedbackListeners::Entry& entry) { return entry.effect == this; }),
      entries.end());
}

}  // namespace game
