// The finish's celebration, over the clear-level panel: confetti from both sides of the screen;
// with each coin of the burst, a coin that flies from a duckling of the chain into a coin pill at
// the top of the screen, whose balance counts up by one as each lands; and the panel's coin
// amount counting up with the burst. Both counts end on exactly the text the game wrote (the
// balance label of the main menu, the panel's amount), whatever happened meanwhile. When the
// panel goes away, everything of it goes too. Only what is shown is written: no game state.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object_ref.h"
#include "gameplay/feedback_events.h"
#include "gameplay/ui_confetti.h"

namespace game {

class finishfeedback : public FeedbackEffect {
 public:
  engine::ObjectRef camera;              // the object whose Camera draws the world
  engine::ObjectRef overlay;             // a full-screen UI layer over the panels; active while in use
  engine::ObjectRef coin;                // template of a flying coin (UI)
  engine::ObjectRef confetti;            // template of a confetti piece (UI)
  engine::ObjectRef coin_pill;           // the pill the coins fly into (on the overlay)
  engine::ObjectRef coin_pill_text;      // its balance label
  engine::ObjectRef coin_pill_icon;      // where on it the coins land
  engine::ObjectRef balance_label;       // the game's own balance label (the main menu's pill)
  engine::ObjectRef clear_panel;         // the clear-level panel
  engine::ObjectRef clear_panel_amount;  // the panel's coin amount label
  float flight_seconds = 0.65f;
  int32_t confetti_pieces = 90;

  void on_feedback(const FeedbackEvent& event) override;
  void update() override;
  void on_destroy() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The celebration is under way (from the finish until the panel goes away).
  bool celebrating() const { return celebrating_; }
  // Flying coins, confetti pieces and coins landed in the current celebration.
  size_t coins_in_flight() const { return flights_.size(); }
  size_t confetti_in_flight() const { return confetti_.size(); }
  int32_t coins_landed() const { return landed_; }

 private:
  struct Flight {
    engine::ObjectRef coin;
    glm::vec2 from, bend, to;  // reference units of the overlay
    float age = 0.0f;
  };
  void begin(const FeedbackEvent& event);
  void launch(int32_t number);
  void end();
  void advance_flights(float seconds);
  void show_counts();
  glm::vec2 on_overlay(glm::vec3 world) const;
  glm::vec2 landing_point() const;

  bool celebrating_ = false;
  engine::ObjectRef mother_duck_;
  int32_t coins_expected_ = 0;  // the burst's size
  int32_t coins_popped_ = 0;
  int32_t landed_ = 0;
  std::optional<int64_t> balance_before_;
  std::string amount_text_;  // what the game wrote into the panel's amount
  glm::vec2 pill_size_{0.0f};
  float pill_pulse_ = 0.0f;
  std::vector<Flight> flights_;
  UiConfetti confetti_;
};

}  // namespace game
