// The rewarded-ad manager: sets up the ad network's client, keeps one rewarded ad loading or
// loaded, shows it when the player asks for it (the clear-level panel's watch-ad button) and
// hands each earned reward to the game manager, which pays it: the manager calls the hub object's
// "AD_HandleRewardVideoResult" operation, so it needs the engine and the ad network only. With no
// ad to show it puts up the no-ad prompt, which goes away after a few seconds or at the next tap.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/field_visitor.h"
#include "engine/core/object_ref.h"
#include "platform/ads/ad_network.h"

namespace game {

class admobmanager : public engine::Component {
 public:
  // Initialises the ad network's client with the application identifier, then requests an ad.
  void start() override;
  // Hides the no-ad prompt once its time is up or a new touch begins.
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // How long the no-ad prompt stays up without a tap.
  static constexpr double kNoAdPromptSeconds = 3.0;

  // Replaces the current ad with a fresh one and starts loading it.
  void RequestRewardedAd();
  // Bound to the watch-ad button: shows the loaded ad or the no-ad prompt, then loads the next.
  void UserChoseToWatchAd();
  // The earned-reward event of every ad this manager created, also of ads no longer current.
  void HandleUserEarnedReward(platform::RewardedAd& sender, const platform::Reward& args);

  engine::ObjectRef noadstoshow_prompt;
  engine::ObjectRef gamemanager;  // the hub's object, whose payout operation each reward calls

 private:
  // The ad network the app installed, or nullptr (reported once, then every call does nothing).
  platform::AdNetwork* network();

  void show_no_ad_prompt();

  std::shared_ptr<platform::RewardedAd> rewardedAd;
  bool reported_missing_network_ = false;
  double prompt_hide_at_ = 0.0;
  uint64_t prompt_shown_frame_ = 0;  // the tap that put the prompt up does not take it away
};

}  // namespace game
