// A rewarded-ad network simulated inside the game, for the desktop. A load is filled with the
// chance `fill_rate` after `load_time` seconds of frame time. Showing a loaded ad opens a
// full-screen UI overlay (a dark backdrop, an "Ad" title, a countdown of `ad_length` seconds and
// a close control in the corner); when the countdown completes the ad pays its reward and a Close
// button takes the control's place. The close control, or the back key (Escape, the phone's back
// button), asks "Close the ad? You will not get the reward." with "Keep watching" and "Close";
// the countdown stands still while it asks. An ad closed before the end pays nothing, and the
// platform log says its reward was skipped.
//
// Timing runs on the scene's frame clock from a small driver object the network adds to the
// scene, which also takes the back key's presses every frame (step 5); reward handlers are
// posted to the scene's main-thread queue, so they run at step 2 of the frame after the
// countdown completes. Everything here is main-thread only. A handle on
// screen is kept alive by the network until its overlay closes, so its subscriptions still
// pay after the game has replaced the handle with a new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/object_ref.h"
#include "platform/ads/ad_network.h"

namespace engine {
class Scene;
}

namespace platform {

struct SimulatedAdSettings {
  double fill_rate = 0.9;  // chance that a load gets an ad, 0..1
  double load_time = 1.0;  // seconds from load() to loaded (or not filled)
  double ad_length = 5.0;  // seconds of countdown before the reward
  std::string reward_type = "coins";
  double reward_amount = 1.0;
  uint64_t seed = 1;                  // of the fill decisions, so runs repeat
  int32_t overlay_sort_order = 1000;  // above every canvas of the game
};

class SimulatedAdNetwork : public AdNetwork {
 public:
  // The scene must outlive every use of the network and its handles.
  SimulatedAdNetwork(engine::Scene& scene, SimulatedAdSettings settings = {});
  ~SimulatedAdNetwork() override;

  void initialize(const std::string& application_id) override;
  std::shared_ptr<RewardedAd> create_rewarded_ad(const std::string& ad_unit_id) override;

  // ---- The ad on screen ----
  bool ad_showing() const;
  // The overlay's root object while an ad shows (its children: "Backdrop", "Title",
  // "Countdown", "EarlyCloseButton", "CloseButton", "CloseQuestion" with "Message",
  // "KeepWatchingButton" and "ConfirmCloseButton"); empty otherwise.
  engine::ObjectRef overlay() const;
  // Closes the ad on screen; before the countdown ended it pays nothing. False when none shows.
  bool close_current_ad();
  // What the close control does: puts up the close question while the countdown runs. False
  // when no ad shows, its reward is already earned or the question is up.
  bool ask_to_close_current_ad();
  bool close_question_showing() const;

  const std::string& application_id() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Registers the network's own component types ("SimulatedAdDriver", "SimulatedAdOverlay" with
// its "AskToClose", "KeepWatching" and "Close" operations). Idempotent; the network calls it
// itself.
void register_simulated_ad_components();

}  // namespace platform
