// The finish's celebration. Coins fly on a quadratic curve (up first, then over to the pill),
// eased in and out, turning as they go; the pill pulses as each lands. The counts are shown from
// what has popped and landed so far, capped by what the game wrote, and set to exactly that once
// the burst is over and every coin has landed.
#include "gameplay/finishfeedback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "gameplay/player.h"

namespace game {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kMargin = 70.0f;  // a coin starts at least this far inside the screen

engine::Text* text_of(const engine::ObjectRef& label) {
  engine::GameObject* object = label.get();
  return object ? object->get_component<engine::Text>() : nullptr;
}

engine::RectTransform* rect_of(const engine::ObjectRef& ref) {
  engine::GameObject* object = ref.get();
  return object ? object->get_component<engine::RectTransform>() : nullptr;
}

// The whole number a label shows, if it shows one.
std::optional<int64_t> number_in(const engine::ObjectRef& label) {
  const engine::Text* text = text_of(label);
  if (!text || text->text.empty()) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text->text.c_str(), &end, 10);
  // The parse must reach the end of the text: "120" gives 120, while "120 coins" gives no number.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return value;
}

void set_text(const engine::ObjectRef& label, const std::string& value) {
  if (engine::Text* text = text_of(label); text && text->text != value) text->text = value;
}

void set_active(const engine::ObjectRef& ref, bool active) {
  if (engine::GameObject* object = ref.get(); object && object->active_self() != active)
    object->set_active(active);
}

}  // namespace

// A finish event opens the celebration and each coin event adds a flight to it; update() then
// moves everything until the clear panel goes away. Coin events outside a celebration are ignored.
void finishfeedback::on_feedback(const FeedbackEvent& event) {
  if (event.kind == FeedbackKind::finish) {
    begin(event);
  } else if (event.kind == FeedbackKind::coin_popped && celebrating_) {
    // The maximum keeps the shown count from going back if a lower number arrives later.
    coins_popped_ = std::max(coins_popped_, event.count);
    launch(event.count);
    show_counts();
  }
}

void finishfeedback::begin(const FeedbackEvent& event) {
  // A second finish closes the first celebration, so its coins and restored labels do not mix with
  // the new one.
  if (celebrating_) end();
  engine::GameObject* layer = overlay.get();
  engine::RectTransform* layer_rect = rect_of(overlay);
  // Without an overlay that has a RectTransform nothing starts, and celebrating_ stays false, so
  // the coin events that follow do nothing.
  if (!layer || !layer_rect) return;
  celebrating_ = true;
  mother_duck_ = event.subject;
  coins_expected_ = std::max(event.count, 0);
  coins_popped_ = 0;
  landed_ = 0;
  pill_pulse_ = 0.0f;
  // The game has paid already; its balance label shows the balance from before until the next
  // frame's refresh.
  balance_before_ = number_in(balance_label);
  const engine::Text* amount = text_of(clear_panel_amount);
  // Kept because show_counts() overwrites this label with the running count and must put the
  // game's own text back when the burst is over.
  amount_text_ = amount ? amount->text : std::string();
  layer->set_active(true);
  set_active(coin_pill, true);
  // Zero means not yet recorded. The size is taken once, so a pulsed size can never become the
  // resting size.
  if (engine::RectTransform* pill = rect_of(coin_pill); pill && pill_size_ == glm::vec2(0.0f))
    pill_size_ = pill->size_delta;
  confetti_.burst(scene(), confetti, *layer, layer_rect->rect_size(), confetti_pieces);
  show_counts();
}

// Projects a world point into the overlay's units, from its lower left corner. The screen centre
// has ndc (0, 0), which on a 1080 by 1920 overlay becomes (540, 960); points near or beyond the
// edge are pulled in by kMargin.
glm::vec2 finishfeedback::on_overlay(glm::vec3 world) const {
  const engine::RectTransform* layer = rect_of(overlay);
  if (!layer) return glm::vec2(0.0f);
  const glm::vec2 size = layer->rect_size();
  const glm::vec2 fallback{size.x * 0.5f, kMargin};
  engine::GameObject* object = camera.get();
  const auto* view = object ? object->get_component<engine::Camera>() : nullptr;
  const glm::vec2 screen = scene().input().screen_size();
  if (!view || screen.x <= 0.0f || screen.y <= 0.0f) return fallback;
  const glm::vec4 clip =
      view->projection_matrix(screen.x / screen.y) * view->view_matrix() * glm::vec4(world, 1.0f);
  // At or behind the camera plane the division would blow up or mirror the point, so the coin
  // starts at the bottom centre instead.
  if (clip.w <= 1e-4f) return fallback;
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  const glm::vec2 point = (ndc * 0.5f + 0.5f) * size;
  return glm::clamp(point, glm::vec2(kMargin), size - kMargin);
}

glm::vec2 finishfeedback::landing_point() const {
  const engine::RectTransform* layer = rect_of(overlay);
  const engine::RectTransform* target = rect_of(coin_pill_icon);
  if (!target) target = rect_of(coin_pill);
  if (!layer || !target) return glm::vec2(kMargin, layer ? layer->rect_size().y - kMargin : kMargin);
  // Dividing by the scale factor brings the rectangle's centre into the overlay's own units, the
  // same ones on_overlay() returns. The lower bound prevents a division by zero.
  return target->world_rect().center() / std::max(layer->scale_factor(), 1e-3f);
}

void finishfeedback::launch(int32_t number) {
  engine::GameObject* layer = overlay.get();
  if (!layer || !coin) return;
  // From the duckling this coin is for (round the chain if there are more coins), else the mother.
  glm::vec3 from_world{0.0f};
  engine::GameObject* mother = mother_duck_.get();
  if (mother) from_world = mother->transform().position();
  if (auto* chain = mother ? mother->get_component<game::player>() : nullptr;
      chain && !chain->LittleDucks.empty()) {
    // Coin numbers start at 1 and wrap round the chain: with three ducklings, coin 5 uses index 4
    // % 3 = 1.
    const size_t index = static_cast<size_t>(std::max(number - 1, 0)) % chain->LittleDucks.size();
    if (engine::GameObject* duckling = chain->LittleDucks[index].get())
      from_world = duckling->transform().position();
  }
  Flight flight;
  flight.from = on_overlay(from_world + glm::vec3(0.0f, 0.3f, 0.0f));
  flight.to = landing_point();
  const float side = number % 2 == 0 ? 1.0f : -1.0f;
  // The curve's control point lies most of the way up but only a fifth of the way across, pushed
  // 200 units right for even coins and left for odd ones. From (500, 100) to (900, 1700), coin 2
  // bends through (780, 1380).
  flight.bend = {flight.from.x + (flight.to.x - flight.from.x) * 0.2f + side * 200.0f,
                 flight.from.y + (flight.to.y - flight.from.y) * 0.8f};
  flight.coin = scene().instantiate(coin, layer->ref());
  if (!flight.coin) return;
  flights_.push_back(flight);
  // Zero seconds ages nothing but places the new coin at its start, so it is not drawn at the
  // template's position first.
  advance_flights(0.0f);
}

void finishfeedback::advance_flights(float seconds) {
  for (Flight& flight : flights_) {
    flight.age += seconds;
    const float t = std::clamp(flight.age / std::max(flight_seconds, 1e-3f), 0.0f, 1.0f);
    // Smoothstep easing: a quarter of the time covers about 0.156 of the curve parameter, half of
    // it exactly 0.5.
    const float e = t * t * (3.0f - 2.0f * t);
    const glm::vec2 at =
        (1.0f - e) * (1.0f - e) * flight.from + 2.0f * (1.0f - e) * e * flight.bend + e * e * flight.to;
    // Grows from 64 to about 126 at t = 0.4, then shrinks to 80 at landing; the sine part is spent
    // by t = 0.8.
    const float size = 64.0f + 56.0f * std::sin(kPi * std::min(t * 1.25f, 1.0f)) + 16.0f * t;
    // Narrowing only the width, down to 0.3 of the height, looks like a spin. It follows age in
    // seconds, so flight_seconds does not change its speed.
    const float turn = 0.3f + 0.7f * std::abs(std::cos(flight.age * 11.0f));
    if (engine::RectTransform* rect = rect_of(flight.coin)) {
      // Anchoring to the lower left corner makes anchored_position use the coordinates that the
      // flight's points are given in.
      rect->anchor_min = rect->anchor_max = {0.0f, 0.0f};
      rect->anchored_position = at;
      rect->size_delta = {size * turn, size};
    }
  }
  auto landed = [&](const Flight& flight) {
    // A coin whose object has vanished also counts as landed, so the tally cannot get stuck
    // waiting for it.
    if (flight.coin && flight.age < flight_seconds) return false;
    if (flight.coin) scene().destroy(flight.coin);
    ++landed_;
    pill_pulse_ = 1.0f;
    return true;
  };
  flights_.erase(std::remove_if(flights_.begin(), flights_.end(), landed), flights_.end());
}

void finishfeedback::show_counts() {
  const bool burst_over = coins_popped_ >= coins_expected_;
  const bool all_landed = burst_over && flights_.empty();
  set_text(clear_panel_amount, burst_over ? amount_text_ : std::to_string(coins_popped_));
  const std::optional<int64_t> balance = number_in(balance_label);
  if (!balance) {
    // A balance that is not a plain whole number cannot be counted up, so its text is copied as it
    // is.
    if (const engine::Text* label = text_of(balance_label)) set_text(coin_pill_text, label->text);
  } else if (all_landed || !balance_before_) {
    set_text(coin_pill_text, std::to_string(*balance));
  } else {
    // With 120 before, 3 landed and a balance of 130, the pill shows 123. While the label still
    // reads 120, the cap holds the pill at 120.
    set_text(coin_pill_text, std::to_string(std::min(*balance_before_ + landed_, *balance)));
  }
}

void finishfeedback::update() {
  if (!celebrating_) return;
  const engine::GameObject* panel = clear_panel.get();
  // The panel ends the celebration, not a timer: after the last landing the pill stays up until
  // the panel is hidden.
  if (!panel || !panel->active_in_hierarchy()) {
    end();
    return;
  }
  const float dt = scene().clock().delta_time();
  confetti_.advance(scene(), dt);
  advance_flights(dt);
  // A landing sets the pulse to 1 and it fades in 0.2 seconds. Being squared below, it enlarges
  // the pill by 16% at 1 and by 4% at 0.5.
  pill_pulse_ = std::max(0.0f, pill_pulse_ - 5.0f * dt);
  if (engine::RectTransform* pill = rect_of(coin_pill); pill && pill_size_ != glm::vec2(0.0f))
    pill->size_delta = pill_size_ * (1.0f + 0.16f * pill_pulse_ * pill_pulse_);
  show_counts();
}

void finishfeedback::end() {
  confetti_.clear(scene());
  for (const Flight& flight : flights_)
    if (flight.coin) scene().destroy(flight.coin);
  // Coins still in the air count as landed. Together with the emptied list and the raised popped
  // count, this makes the show_counts() call below write the final figures, so it must come after
  // all three.
  landed_ += static_cast<int32_t>(flights_.size());
  flights_.clear();
  coins_popped_ = std::max(coins_popped_, coins_expected_);
  show_counts();
  if (engine::RectTransform* pill = rect_of(coin_pill); pill && pill_size_ != glm::vec2(0.0f))
    pill->size_delta = pill_size_;
  set_active(coin_pill, false);
  set_active(overlay, false);
  // Cleared last; from here on late coin events are ignored until the next finish.
  celebrating_ = false;
}

void finishfeedback::on_destroy() {
  // Closing first destroys the flying coins and restores the labels and pill. The base call must
  // still follow, as it removes this effect's raw pointer from the scene's listeners.
  if (celebrating_) end();
  FeedbackEffect::on_destroy();
}

void finishfeedback::visit_fields(engine::FieldVisitor& v) {
  v.field("camera", camera);
  v.field("overlay", overlay);
  v.field("coin", coin);
  v.field("confetti", confetti);
  v.field("coin_pill", coin_pill);
  v.field("coin_pill_text", coin_pill_text);
  v.field("coin_pill_icon", coin_pill_icon);
  v.field("balance_label", balance_label);
  v.field("clear_panel", clear_panel);
  v.field("clear_panel_amount", clear_panel_amount);
  v.field("flight_seconds", flight_seconds);
  v.field("confetti_pieces", confetti_pieces);
}

}  // namespace game
