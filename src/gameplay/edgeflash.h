// The red flash at the screen's edges when a small trap knocks the mother duck: a full-screen
// image whose texture is clear in the middle, shown for a moment (a quick rise, a longer fade)
// on game time, and hidden again when it is over.
#pragma once

#include "engine/core/object_ref.h"
#include "gameplay/feedback_events.h"

namespace game {

class edgeflash : public FeedbackEffect {
 public:
  engine::ObjectRef flash;  // the flash image, inactive while no flash shows
  float peak_alpha = 0.85f;
  float rise_seconds = 0.05f;
  float fade_seconds = 0.35f;

  void on_feedback(const FeedbackEvent& event) override;
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The flash's opacity `seconds` after a knock (0 from the end on).
  float alpha_at(float seconds) const;
  bool showing() const { return showing_; }

 private:
  void show(float alpha);
  bool showing_ = false;
  float elapsed_ = 0.0f;
};

}  // namespace game
