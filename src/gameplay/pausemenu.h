// The pause of a run. The pause button (shown only during a run) or the app losing the player's
// attention (focus lost, minimised, in the background: the engine's AppInterruptions) opens the
// pause panel and pauses the scene's game time: no physics step, no scheduled call, no steering,
// and the run's sounds stand still. The UI still runs, so the panel's buttons work; Resume goes
// on from exactly where the run stopped. A run is on while the steering object is active.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class pausemenu : public engine::Component {
 public:
  engine::ObjectRef steering;       // the steering object: a run is on while it is active
  engine::ObjectRef pausebutton;    // the run's pause button, shown while a run is on and not paused
  engine::ObjectRef pausepanel_UI;  // Resume and the settings toggles

  void start() override;
  // Every frame: pauses a run that the app's interruption has left, and shows the pause button.
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // Operations (buttons).
  void Pause();
  void Resume();

  bool paused() const { return paused_; }

 private:
  bool run_on() const;
  void show_button();

  bool paused_ = false;
  uint64_t interruptions_seen_ = 0;
};

}  // namespace game
