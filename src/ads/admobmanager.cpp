// The rewarded-ad manager's start, ad requests, the watch-ad button and the reward event.
// Each new ad's reward subscription reaches this component through its object's handle, so an
// ad that pays after the manager's object is gone pays nothing instead of touching freed memory.
#include "ads/admobmanager.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "platform/game_settings.h"

namespace game {

namespace {

// A double as general-format decimal text without trailing zeros: 10 -> "10", 2.5 -> "2.5".
std::string general_decimal(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// The hub's operation that pays an earned reward.
constexpr const char* kPayoutOperation = "AD_HandleRewardVideoResult";

platform::GameSettings settings_of(engine::Scene& scene) {
  if (auto* settings = scene.services().get<platform::GameSettings>()) return *settings;
  return platform::GameSettings{};
}

}  // namespace

void admobmanager::visit_fields(engine::FieldVisitor& v) {
  v.field("noadstoshow_prompt", noadstoshow_prompt);
  v.field("gamemanager", gamemanager);
}

platform::AdNetwork* admobmanager::network() {
  auto* ads = scene().services().get<platform::AdNetwork>();
  if (ads == nullptr && !reported_missing_network_) {
    spdlog::error("admobmanager on '{}': no ad network service is installed; rewarded ads are off",
                  object().name());
    reported_missing_network_ = true;
  }
  return ads;
}

void admobmanager::start() {
  platform::AdNetwork* ads = network();
  if (ads == nullptr) return;
  ads->initialize(settings_of(scene()).ad_application_id);
  RequestRewardedAd();
}

void admobmanager::RequestRewardedAd() {
  platform::AdNetwork* ads = network();
  if (ads == nullptr) return;
  rewardedAd = ads->create_rewarded_ad(settings_of(scene()).rewarded_ad_unit_id);
  if (!rewardedAd) return;
  rewardedAd->load(platform::AdRequest{});
  engine::ObjectRef self = object().ref();
  rewardedAd->on_user_earned_reward([self](platform::RewardedAd& sender, const platform::Reward& reward) {
    if (!self) return;
    if (auto* manager = self->get_component<admobmanager>()) manager->HandleUserEarnedReward(sender, reward);
  });
}

void admobmanager::UserChoseToWatchAd() {
  if (rewardedAd && rewardedAd->is_loaded()) {
    rewardedAd->show();
  } else {
    show_no_ad_prompt();
  }
  // The next ad starts loading at once, while the shown one is still on screen.
  RequestRewardedAd();
}

void admobmanager::show_no_ad_prompt() {
  if (!noadstoshow_prompt) return;
  noadstoshow_prompt->set_active(true);
  prompt_hide_at_ = scene().clock().time() + kNoAdPromptSeconds;
  prompt_shown_frame_ = scene().clock().frame_count();
}

void admobmanager::update() {
  if (!noadstoshow_prompt || !noadstoshow_prompt->active_self()) return;
  const engine::Clock& clock = scene().clock();
  bool tapped = false;
  if (clock.frame_count() > prompt_shown_frame_) {
    for (const engine::Touch& touch : scene().input().frame_events())
      tapped |= touch.phase == engine::TouchPhase::began;
  }
  if (tapped || clock.time() >= prompt_hide_at_) noadstoshow_prompt->set_active(false);
}

void admobmanager::HandleUserEarnedReward(platform::RewardedAd& /*sender*/, const platform::Reward& args) {
  scene().log().info("HandleRewardedAdRewarded event received for " + general_decimal(args.amount) + " " +
                     args.type);
  // The hub pays through its named operation, as a button would call it: the ad manager never
  // includes the hub.
  if (gamemanager) gamemanager->call_operation(kPayoutOperation);
}

}  // namespace game
