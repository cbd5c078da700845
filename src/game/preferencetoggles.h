// The three settings toggles of a panel (the settings panel and the pause panel each have one):
// sound effects, music and vibration. A press flips the setting through the Preferences service
// the app provides (which applies and keeps it); each switch shows the setting as it is now,
// refreshed when its panel shows and every frame while it does, so two panels never disagree. A switch is an
// Image (on_color or off_color) with a Text child that reads "ON" or "OFF".
#pragma once

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace platform {
class Preferences;
}  // namespace platform

namespace game {

class preferencetoggles : public engine::Component {
 public:
  engine::ObjectRef soundeffects_switch;
  engine::ObjectRef music_switch;
  engine::ObjectRef vibration_switch;
  engine::Color on_color{0.3f, 0.75f, 0.35f, 1.0f};
  engine::Color off_color{0.62f, 0.64f, 0.7f, 1.0f};

  void update() override;
  void on_active_changed() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // Operations (buttons).
  void ToggleSoundEffects();
  void ToggleMusic();
  void ToggleVibration();

 private:
  // The app's preferences, or nullptr (said once on the engine log; the toggles then do nothing).
  platform::Preferences* preferences();
  void show();
  bool reported_missing_ = false;
};

}  // namespace game
