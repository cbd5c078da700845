// Pausing and resuming a run: the scene's game time, the pause panel and button, the run's sounds.
#include "gameplay/pausemenu.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/app_interruptions.h"
#include "gameplay/sound_service.h"

namespace game {
namespace {

void set_active(const engine::ObjectRef& ref, bool active) {
  if (engine::GameObject* object = ref.get()) object->set_active(active);
}

}  // namespace

bool pausemenu::run_on() const {
  const engine::GameObject* run = steering.get();
  return run && run->active_in_hierarchy();
}

void pausemenu::show_button() { set_active(pausebutton, run_on() && !paused_); }

void pausemenu::start() {
  // Only what happens from now on pauses a run.
  interruptions_seen_ = scene().extension<engine::AppInterruptions>().count();
  show_button();
}

void pausemenu::update() {
  const uint64_t interruptions = scene().extension<engine::AppInterruptions>().count();
  const bool interrupted = interruptions != interruptions_seen_;
  interruptions_seen_ = interruptions;
  if (paused_ && !run_on()) Resume();  // the run ended otherwise: the menus must not stay frozen
  if (interrupted) Pause();
  show_button();
}

void pausemenu::Pause() {
  if (paused_ || !run_on()) return;
  paused_ = true;
  scene().clock().set_paused(true);
  if (auto* sounds = scene().services().get<SoundService>()) sounds->set_paused(true);
  set_active(pausepanel_UI, true);
  show_button();
}

void pausemenu::Resume() {
  if (!paused_) return;
  paused_ = false;
  scene().clock().set_paused(false);
  if (auto* sounds = scene().services().get<SoundService>()) sounds->set_paused(false);
  set_active(pausepanel_UI, false);
  show_button();
}

void pausemenu::visit_fields(engine::FieldVisitor& v) {
  v.field("steering", steering);
  v.field("pausebutton", pausebutton);
  v.field("pausepanel_UI", pausepanel_UI);
}

}  // namespace game
