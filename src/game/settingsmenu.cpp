// Opening and closing the settings panel.
#include "game/settingsmenu.h"

#include "engine/core/game_object.h"

namespace game {
namespace {

// A reference that resolves to nothing is skipped, so one absent panel does not stop the other
// from being switched.
void set_active(const engine::ObjectRef& ref, bool active) {
  if (engine::GameObject* object = ref.get()) object->set_active(active);
}

}  // namespace

void settingsmenu::OpenSettingsPanel() {
  // Each panel is switched on its own; nothing checks which one was showing before.
  set_active(settingspanel_UI, true);
  set_active(mainpanel_UI, false);
}

void settingsmenu::SettingsPanelToMainPanel() {
  set_active(settingspanel_UI, false);
  set_active(mainpanel_UI, true);
}

void settingsmenu::visit_fields(engine::FieldVisitor& v) {
  v.field("settingspanel_UI", settingspanel_UI);
  v.field("mainpanel_UI", mainpanel_UI);
}

}  // namespace game
