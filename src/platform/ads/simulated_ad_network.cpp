// The simulated rewarded-ad network: handles with a load timer and a fill decision, one ad on
// screen at a time as a UI overlay, and a driver component that advances both on frame time.
#include "platform/ads/simulated_ad_network.h"

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/key_input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_components.h"
#include "platform/platform_log.h"

namespace platform {

namespace {

class SimulatedRewardedAd;

// Advances the network's timers every frame (step 5).
class SimulatedAdDriver : public engine::Component {
 public:
  void update() override;
  std::weak_ptr<SimulatedAdNetwork::State> state;
};

// On the overlay's root: the early close control calls "AskToClose", the question's buttons
// "KeepWatching" and "Close", the Close button after the reward "Close".
class SimulatedAdOverlay : public engine::Component {
 public:
  void AskToClose();
  void KeepWatching();
  void Close();
  std::weak_ptr<SimulatedAdNetwork::State> state;
};

}  // namespace

// ============================================================================================
// [SECTION] Network state
// ============================================================================================

struct SimulatedAdNetwork::State {
  State(engine::Scene& owner, SimulatedAdSettings chosen)
      : scene(owner), settings(std::move(chosen)), random(settings.seed) {}

  engine::Scene& scene;
  const SimulatedAdSettings settings;
  std::mt19937_64 random;
  std::string application_id;
  bool initialized = false;
  engine::ObjectRef driver;
  std::vector<std::weak_ptr<SimulatedRewardedAd>> loading;

  // The ad on screen, kept alive until its overlay closes.
  std::shared_ptr<SimulatedRewardedAd> showing;
  double shown_at = 0.0;
  bool paid = false;
  // The close question is on screen since asked_at; the countdown stands still meanwhile, and
  // paused_for adds up the time it stood still before.
  bool asking = false;
  double asked_at = 0.0;
  double paused_for = 0.0;
  engine::ObjectRef overlay;
  engine::ObjectRef countdown;
  engine::ObjectRef early_close_button;
  engine::ObjectRef close_question;
  engine::ObjectRef close_button;

  double now() const { return scene.clock().time(); }
  // Seconds of the ad watched so far, without the time the close question was up.
  double watched() const;
  void ensure_driver(const std::shared_ptr<State>& self);
  void tick();
  void show(const std::shared_ptr<SimulatedRewardedAd>& ad, const std::shared_ptr<State>& self);
  bool ask_to_close();
  bool keep_watching();
  bool close();
  // The back key: the question while the countdown runs, "Keep watching" while the question is
  // up (as a dialog's back does), the close itself once the reward is earned.
  void back();
  void build_overlay(const std::shared_ptr<State>& self);
  void set_countdown_text(const std::string& text);
};

namespace {

class SimulatedRewardedAd : public RewardedAd, public std::enable_shared_from_this<SimulatedRewardedAd> {
 public:
  enum class Status { idle, loading, loaded, shown };

  SimulatedRewardedAd(std::shared_ptr<SimulatedAdNetwork::State> state, std::string ad_unit_id)
      : state_(std::move(state)), ad_unit_id_(std::move(ad_unit_id)) {}

  void load(const AdRequest& /*request*/) override {
    status_ = Status::loading;
    ready_at_ = state_->now() + state_->settings.load_time;
    // Decided now, in the order loads are made, so a seeded run repeats exactly.
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    filled_ = chance(state_->random) < state_->settings.fill_rate;
    state_->loading.push_back(weak_from_this());
    state_->ensure_driver(state_);
  }

  bool is_loaded() const override { return status_ == Status::loaded; }

  void show() override {
    if (status_ != Status::loaded) {
      platform_log().warn("ads: show() on an ad that is not loaded is ignored");
      return;
    }
    if (state_->showing) {
      platform_log().warn("ads: an ad is already on screen; show() ignored");
      return;
    }
    status_ = Status::shown;  // an ad is shown once
    state_->show(shared_from_this(), state_);
  }

  void on_user_earned_reward(RewardHandler handler) override { handlers_.push_back(std::move(handler)); }

  // Main thread: ends a load whose time has come; true when it is over (filled or not).
  bool finish_load_if_due(double now) {
    if (status_ != Status::loading) return true;
    if (now < ready_at_) return false;
    status_ = filled_ ? Status::loaded : Status::idle;
    if (!filled_) platform_log().info("ads: no fill for \"{}\"", ad_unit_id_);
    return true;
  }

  void pay(const Reward& reward) {
    auto self = shared_from_this();
    for (const auto& handler : handlers_) {
      state_->scene.tasks().post([self, handler, reward] {
        if (handler) handler(*self, reward);
      });
    }
  }

 private:
  std::shared_ptr<SimulatedAdNetwork::State> state_;
  std::string ad_unit_id_;
  std::vector<RewardHandler> handlers_;
  Status status_ = Status::idle;
  double ready_at_ = 0.0;
  bool filled_ = false;
};

void SimulatedAdDriver::update() {
  if (auto shared = state.lock()) shared->tick();
}

void SimulatedAdOverlay::AskToClose() {
  if (auto shared = state.lock()) shared->ask_to_close();
}

void SimulatedAdOverlay::KeepWatching() {
  if (auto shared = state.lock()) shared->keep_watching();
}

void SimulatedAdOverlay::Close() {
  if (auto shared = state.lock()) shared->close();
}

}  // namespace

void SimulatedAdNetwork::State::ensure_driver(const std::shared_ptr<State>& self) {
  if (driver) return;
  register_simulated_ad_components();
  driver = scene.create_object("SimulatedAdNetwork");
  driver->add_component<SimulatedAdDriver>().state = self;
}

double SimulatedAdNetwork::State::watched() const {
  return now() - shown_at - paused_for - (asking ? now() - asked_at : 0.0);
}

void SimulatedAdNetwork::State::tick() {
  const double time = now();
  std::erase_if(loading, [time](const std::weak_ptr<SimulatedRewardedAd>& weak) {
    auto ad = weak.lock();
    return !ad || ad->finish_load_if_due(time);
  });
  // Presses made while no ad is on screen are dropped, so they cannot close a later ad.
  for (int presses = scene.extension<engine::KeyInput>().take_back_presses(); presses > 0 && showing;
       --presses)
    back();
  if (!showing || paid || asking) return;
  const double remaining = settings.ad_length - watched();
  if (remaining > 0.0) {
    set_countdown_text("Reward in " + std::to_string(static_cast<int>(std::ceil(remaining))));
    return;
  }
  paid = true;
  set_countdown_text("Reward earned");
  if (early_close_button) early_close_button->set_active(false);
  if (close_button) close_button->set_active(true);
  showing->pay(Reward{settings.reward_type, settings.reward_amount});
}

void SimulatedAdNetwork::State::show(const std::shared_ptr<SimulatedRewardedAd>& ad,
                                     const std::shared_ptr<State>& self) {
  ensure_driver(self);
  showing = ad;
  shown_at = now();
  paid = false;
  asking = false;
  paused_for = 0.0;
  build_overlay(self);
  set_countdown_text("Reward in " + std::to_string(static_cast<int>(std::ceil(settings.ad_length))));
}

bool SimulatedAdNetwork::State::ask_to_close() {
  if (!showing || paid || asking) return false;
  asking = true;
  asked_at = now();
  if (close_question) close_question->set_active(true);
  return true;
}

bool SimulatedAdNetwork::State::keep_watching() {
  if (!showing || !asking) return false;
  asking = false;
  paused_for += now() - asked_at;
  if (close_question) close_question->set_active(false);
  return true;
}

bool SimulatedAdNetwork::State::close() {
  if (!showing) return false;
  if (!paid) platform_log().info("ads: the ad was closed before its end; its reward is skipped");
  showing.reset();
  asking = false;
  if (overlay) scene.destroy(overlay);
  overlay = countdown = early_close_button = close_question = close_button = engine::ObjectRef{};
  return true;
}

void SimulatedAdNetwork::State::back() {
  if (paid) {
    close();
  } else if (asking) {
    keep_watching();
  } else {
    ask_to_close();
  }
}

void SimulatedAdNetwork::State::set_countdown_text(const std::string& text) {
  if (!countdown) return;
  if (auto* label = countdown->get_component<engine::Text>()) label->text = text;
}

// ============================================================================================
// [SECTION] The overlay
// ============================================================================================

namespace {

engine::RectTransform& place(engine::GameObject& object, glm::vec2 anchor_min, glm::vec2 anchor_max,
                             glm::vec2 position, glm::vec2 size) {
  auto& rect = object.add_component<engine::RectTransform>();
  rect.anchor_min = anchor_min;
  rect.anchor_max = anchor_max;
  rect.anchored_position = position;
  rect.size_delta = size;
  return rect;
}

engine::Text& label(engine::GameObject& object, const std::string& text, float size, engine::Color color) {
  auto& label = object.add_component<engine::Text>();
  label.text = text;
  label.font_size = size;
  label.color = color;
  label.bold = true;
  return label;
}

// A rounded button under `parent` that calls the overlay's `operation`, with a caption.
engine::ObjectRef button(engine::Scene& scene, const char* name, engine::ObjectRef parent,
                         engine::ObjectRef overlay, const char* operation, const std::string& caption,
                         engine::Color face_color, engine::Color caption_color, float caption_size = 56.0f) {
  engine::ObjectRef object = scene.create_object(name, parent);
  auto& face = object->add_component<engine::Image>();
  face.color = face_color;
  face.corner_radius = 40.0f;
  auto& control = object->add_component<engine::Button>();
  control.target = overlay;
  control.operation = operation;
  engine::ObjectRef text = scene.create_object("Label", object);
  place(*text, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
  label(*text, caption, caption_size, caption_color);
  return object;
}

}  // namespace

void SimulatedAdNetwork::State::build_overlay(const std::shared_ptr<State>& self) {
  register_simulated_ad_components();
  const engine::Color white{1.0f, 1.0f, 1.0f, 1.0f};
  const glm::vec2 centre{0.5f, 0.5f};

  overlay = scene.create_object("AdOverlay");
  overlay->add_component<engine::Canvas>().sort_order = settings.overlay_sort_order;
  overlay->add_component<SimulatedAdOverlay>().state = self;

  // The backdrop covers the whole screen and takes every touch meant for the game below.
  engine::ObjectRef backdrop = scene.create_object("Backdrop", overlay);
  place(*backdrop, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
  auto& shade = backdrop->add_component<engine::Image>();
  shade.color = engine::Color{0.05f, 0.05f, 0.08f, 0.97f};
  shade.raycast_target = true;

  engine::ObjectRef title = scene.create_object("Title", overlay);
  place(*title, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -320.0f}, {900.0f, 200.0f});
  label(*title, "Ad", 140.0f, white);

  countdown = scene.create_object("Countdown", overlay);
  place(*countdown, centre, centre, {0.0f, 0.0f}, {900.0f, 160.0f});
  label(*countdown, "", 72.0f, white);

  const engine::Color yellow{0.98f, 0.82f, 0.22f, 1.0f};
  const engine::Color dark{0.15f, 0.15f, 0.15f, 1.0f};

  // The close control of a running ad, in the top right corner as ads have it: it asks first.
  early_close_button = button(scene, "EarlyCloseButton", overlay, overlay, "AskToClose", "\u2715",
                              engine::Color{1.0f, 1.0f, 1.0f, 0.22f}, white);
  place(*early_close_button, {1.0f, 1.0f}, {1.0f, 1.0f}, {-120.0f, -120.0f}, {150.0f, 150.0f});
  early_close_button->get_component<engine::Image>()->corner_radius = 75.0f;

  close_button = button(scene, "CloseButton", overlay, overlay, "Close", "Close", yellow, dark);
  place(*close_button, {0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 320.0f}, {520.0f, 170.0f});
  close_button->set_active(false);  // offered once the countdown completes

  // The question an early close asks; the countdown stands still while it is up.
  close_question = scene.create_object("CloseQuestion", overlay);
  place(*close_question, centre, centre, {0.0f, 0.0f}, {900.0f, 620.0f});
  auto& card = close_question->add_component<engine::Image>();
  card.color = engine::Color{0.97f, 0.97f, 0.98f, 1.0f};
  card.corner_radius = 48.0f;
  card.raycast_target = true;
  engine::ObjectRef message = scene.create_object("Message", close_question);
  place(*message, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -200.0f}, {820.0f, 260.0f});
  label(*message, "Close the ad?\nYou will not get the reward.", 56.0f, dark).wrap = true;
  engine::ObjectRef keep = button(scene, "KeepWatchingButton", close_question, overlay, "KeepWatching",
                                  "Keep watching", yellow, dark, 46.0f);
  place(*keep, {0.5f, 0.0f}, {0.5f, 0.0f}, {-205.0f, 130.0f}, {390.0f, 150.0f});
  engine::ObjectRef confirm = button(scene, "ConfirmCloseButton", close_question, overlay, "Close", "Close",
                                     engine::Color{0.85f, 0.87f, 0.9f, 1.0f}, dark, 46.0f);
  place(*confirm, {0.5f, 0.0f}, {0.5f, 0.0f}, {205.0f, 130.0f}, {390.0f, 150.0f});
  close_question->set_active(false);
}

// ============================================================================================
// [SECTION] The network
// ============================================================================================

void register_simulated_ad_components() {
  engine::register_ui_components();
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("SimulatedAdDriver") != nullptr) return;
  registry.add<SimulatedAdDriver>("SimulatedAdDriver");
  registry.add<SimulatedAdOverlay>("SimulatedAdOverlay")
      .operation("AskToClose", &SimulatedAdOverlay::AskToClose)
      .operation("KeepWatching", &SimulatedAdOverlay::KeepWatching)
      .operation("Close", &SimulatedAdOverlay::Close);
}

SimulatedAdNetwork::SimulatedAdNetwork(engine::Scene& scene, SimulatedAdSettings settings)
    : state_(std::make_shared<State>(scene, std::move(settings))) {}

// The ad on screen holds the state and the state holds the ad: let go of it, so both are freed.
// The scene is left alone, as it may already be gone.
SimulatedAdNetwork::~SimulatedAdNetwork() { state_->showing.reset(); }

void SimulatedAdNetwork::initialize(const std::string& application_id) {
  state_->application_id = application_id;
  state_->initialized = true;
  platform_log().info("ads: simulated network initialised (fill rate {:.0f}%, ad length {} s)",
                      state_->settings.fill_rate * 100.0, state_->settings.ad_length);
}

std::shared_ptr<RewardedAd> SimulatedAdNetwork::create_rewarded_ad(const std::string& ad_unit_id) {
  if (!state_->initialized)
    platform_log().warn("ads: rewarded ad created before the network was initialised");
  return std::make_shared<SimulatedRewardedAd>(state_, ad_unit_id);
}

bool SimulatedAdNetwork::ad_showing() const { return state_->showing != nullptr; }
engine::ObjectRef SimulatedAdNetwork::overlay() const { return state_->overlay; }
bool SimulatedAdNetwork::close_current_ad() { return state_->close(); }
bool SimulatedAdNetwork::ask_to_close_current_ad() { return state_->ask_to_close(); }
bool SimulatedAdNetwork::close_question_showing() const { return state_->asking; }
const std::string& SimulatedAdNetwork::application_id() const { return state_->application_id; }

}  // namespace platform
