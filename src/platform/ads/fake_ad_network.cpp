// The test-driven ad network: handles that load and pay only when the test says so.
#include "platform/ads/fake_ad_network.h"

#include <stdexcept>

namespace platform {

void FakeRewardedAd::load(const AdRequest& /*request*/) {
  ++load_calls_;
  loading_ = true;
  // A repeated load drops an ad that was already loaded, so is_loaded() stays false until
  // finish_load(true).
  loaded_ = false;
}

void FakeRewardedAd::show() {
  ++show_calls_;
  // Leaves loading_ alone: a show() during a load is counted, and finish_load() can still end that
  // load.
  loaded_ = false;
}

void FakeRewardedAd::finish_load(bool filled) {
  if (!loading_) throw std::logic_error("fake ads: finish_load() on a handle that is not loading");
  loading_ = false;
  loaded_ = filled;
}

void FakeRewardedAd::earn_reward(Reward reward) {
  // Each posted task shares ownership, so the sender outlives the queue wait; a handle not owned
  // by a shared_ptr would throw std::bad_weak_ptr here.
  auto self = shared_from_this();
  for (const auto& handler : handlers_) {
    // The handler is captured by copy, so one subscribed after this call misses this reward.
    tasks_.post([self, handler, reward] {
      if (handler) handler(*self, reward);
    });
  }
}

void FakeAdNetwork::initialize(const std::string& application_id) {
  initializations_.push_back(application_id);
}

std::shared_ptr<RewardedAd> FakeAdNetwork::create_rewarded_ad(const std::string& ad_unit_id) {
  ads_.push_back(std::make_shared<FakeRewardedAd>(tasks_, ad_unit_id));
  return ads_.back();
}

FakeRewardedAd& FakeAdNetwork::ad(size_t index) const {
  // With no handles, even index 0 throws, since 0 >= 0.
  if (index >= ads_.size()) {
    throw std::out_of_range("fake ads: no handle " + std::to_string(index) + " (" +
                            std::to_string(ads_.size()) + " made)");
  }
  return *ads_[index];
}

FakeRewardedAd& FakeAdNetwork::last_ad() const {
  if (ads_.empty()) throw std::out_of_range("fake ads: no handle was made");
  return *ads_.back();
}

}  // namespace platform
