// An ad network for the game's unit tests. Nothing loads or pays on its own: the test finishes
// a handle's load (filled or not) and makes a handle pay a reward. Rewards are posted to the
// main-thread queue, so handlers run at the next frame's step 2 as with the simulated network.
// The network keeps every handle it made alive, so a replaced handle can still pay.
//
//   platform::FakeAdNetwork ads(scene.tasks());
//   scene.services().set<platform::AdNetwork>(&ads);
//   ...
//   ads.last_ad().finish_load();          // the current handle now reports is_loaded()
//   ads.ad(0).earn_reward({"coins", 1});  // the first handle pays, even if replaced
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "platform/ads/ad_network.h"

namespace platform {

class FakeRewardedAd : public RewardedAd, public std::enable_shared_from_this<FakeRewardedAd> {
 public:
  FakeRewardedAd(engine::MainThreadQueue& tasks, std::string ad_unit_id)
      : tasks_(tasks), ad_unit_id_(std::move(ad_unit_id)) {}

  // ---- RewardedAd ----
  void load(const AdRequest& request) override;
  bool is_loaded() const override { return loaded_; }
  // Counts the call; a loaded ad becomes not loaded (an ad is shown once).
  void show() override;
  void on_user_earned_reward(RewardHandler handler) override { handlers_.push_back(std::move(handler)); }

  // ---- Test controls ----
  // Ends the load started by load(): filled makes is_loaded() true. Throws std::logic_error
  // when no load is in progress.
  void finish_load(bool filled = true);
  // Posts the reward to every subscribed handler, in subscription order.
  void earn_reward(Reward reward = {"coins", 1.0});

  const std::string& ad_unit_id() const { return ad_unit_id_; }
  int load_calls() const { return load_calls_; }
  int show_calls() const { return show_calls_; }
  bool loading() const { return loading_; }
  size_t handler_count() const { return handlers_.size(); }

 private:
  engine::MainThreadQueue& tasks_;
  std::string ad_unit_id_;
  std::vector<RewardHandler> handlers_;
  bool loading_ = false;
  bool loaded_ = false;
  int load_calls_ = 0;
  int show_calls_ = 0;
};

class FakeAdNetwork : public AdNetwork {
 public:
  explicit FakeAdNetwork(engine::MainThreadQueue& tasks) : tasks_(tasks) {}

  void initialize(const std::string& application_id) override;
  std::shared_ptr<RewardedAd> create_rewarded_ad(const std::string& ad_unit_id) override;

  // Application identifiers given to initialize(), in order (empty: never initialised).
  const std::vector<std::string>& initializations() const { return initializations_; }
  // Every handle made, oldest first. ad(i) and last_ad() throw std::out_of_range when missing.
  size_t ad_count() const { return ads_.size(); }
  FakeRewardedAd& ad(size_t index) const;
  FakeRewardedAd& last_ad() const;

 private:
  engine::MainThreadQueue& tasks_;
  std::vector<std::string> initializations_;
  std::vector<std::shared_ptr<FakeRewardedAd>> ads_;
};

}  // namespace platform
