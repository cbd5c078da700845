// The settings panel's way in and out: the gear button on the main menu opens it in place of the
// main panel, its back button returns. Its toggles are a preferencetoggles component.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class settingsmenu : public engine::Component {
 public:
  engine::ObjectRef settingspanel_UI;
  engine::ObjectRef mainpanel_UI;

  void visit_fields(engine::FieldVisitor& v) override;

  // Operations (buttons).
  void OpenSettingsPanel();
  void SettingsPanelToMainPanel();
};

}  // namespace game
