// Flipping a setting and showing the switches.
#include "game/preferencetoggles.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "platform/preferences/preferences.h"

namespace game {
namespace {

// Repaints one switch from the given value and keeps no state, so it can run every frame. A
// reference that resolves to nothing is skipped, and an object without an Image still gets its
// label updated.
void show_switch(const engine::ObjectRef& ref, bool on, const engine::Color& on_color,
                 const engine::Color& off_color) {
  engine::GameObject* object = ref.get();
  if (!object) return;
  if (auto* pill = object->get_component<engine::Image>()) pill->color = on ? on_color : off_color;
  // Each direct child with a Text gets the word; deeper descendants are not searched.
  for (engine::Transform* child : object->transform().children())
    if (auto* label = child->object().get_component<engine::Text>()) label->text = on ? "ON" : "OFF";
}

}  // namespace

platform::Preferences* preferencetoggles::preferences() {
  auto* found = scene().services().get<platform::Preferences>();
  // The && short-circuits, so the flag is set only when a lookup fails. The exchange returns the
  // old value, false the first time and true afterwards, which limits the error to one per
  // component.
  if (!found && !std::exchange(reported_missing_, true))
    spdlog::error("preferencetoggles '{}': the app provides no preferences; the toggles do nothing",
                  object().name());
  return found;
}

void preferencetoggles::update() { show(); }

void preferencetoggles::on_active_changed() {
  if (is_active_and_enabled()) show();  // the panel's first frame already shows the settings
}

void preferencetoggles::show() {
  // Looks the service up directly instead of through preferences(), so drawing without it stays
  // silent and only a press reports it.
  const platform::Preferences* settings = scene().services().get<platform::Preferences>();
  if (!settings) return;
  const platform::DevicePreferences& now = settings->current();
  show_switch(soundeffects_switch, now.sound_effects, on_color, off_color);
  show_switch(music_switch, now.music, on_color, off_color);
  show_switch(vibration_switch, now.vibration, on_color, off_color);
}

void preferencetoggles::ToggleSoundEffects() {
  if (auto* settings = preferences()) {
    // Works on a copy of the whole set, so change() receives the other two settings as they were.
    // The switch is not repainted here; the next show() reads the new value.
    platform::DevicePreferences changed = settings->current();
    changed.sound_effects = !changed.sound_effects;
    settings->change(changed);
  }
}

void preferencetoggles::ToggleMusic() {
  if (auto* settings = preferences()) {
    platform::DevicePreferences changed = settings->current();
    changed.music = !changed.music;
    settings->change(changed);
  }
}

void preferencetoggles::ToggleVibration() {
  if (auto* settings = preferences()) {
    platform::DevicePreferences changed = settings->current();
    changed.vibration = !changed.vibration;
    settings->change(changed);
  }
}

void preferencetoggles::visit_fields(engine::FieldVisitor& v) {
  v.field("soundeffects_switch", soundeffects_switch);
  v.field("music_switch", music_switch);
  v.field("vibration_switch", vibration_switch);
  v.field("on_color", on_color);
  v.field("off_color", off_color);
}

}  // namespace game
