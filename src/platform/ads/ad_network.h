// A rewarded-ad network client. Events (the earned reward) arrive on the main thread. A
// handle's subscriptions stay valid after the game replaces it with a new handle, so an ad that
// is still on screen can pay its reward.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

struct AdRequest {};  // the default request: no keywords, targeting or extras

struct Reward {
  std::string type;
  double amount = 0.0;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void load(const AdRequest& request) = 0;
  virtual bool is_loaded() const = 0;
  virtual void show() = 0;
  // `sender` is the ad that paid.
  using RewardHandler = std::function<void(RewardedAd& sender, const Reward& reward)>;
  virtual void on_user_earned_reward(RewardHandler handler) = 0;
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  virtual void initialize(const std::string& application_id) = 0;
  virtual std::shared_ptr<RewardedAd> create_rewarded_ad(const std::string& ad_unit_id) = 0;
};

}  // namespace platform
