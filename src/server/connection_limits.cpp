// Connection counting under one short lock; addresses without connections are forgotten.
#include "server/connection_limits.h"

namespace ducktrail::server {

// Releasing first lets a slot be reused without counting twice. It has to come before the lock,
// because release() takes the same non-recursive mutex.
ConnectionLimits::Verdict ConnectionLimits::admit(const std::string& address, Slot& slot) {
  slot.release();
  std::lock_guard lock(mutex_);
  if (total_ >= max_total_) return Verdict::over_total;
  if (!address.empty()) {
    std::size_t& count = per_address_[address];
    if (count >= max_per_address_) {
      // operator[] has just inserted a zero entry if the address was new, which a cap of 0 would
      // leave behind.
      if (count == 0) per_address_.erase(address);
      return Verdict::over_address;
    }
    ++count;
  }
  ++total_;
  slot.limits_ = this;
  slot.address_ = address;
  return Verdict::admitted;
}

// The new address is checked before the old one gives up its count, so a refusal changes nothing.
// The total stays as it is. A slot that holds nothing reports admitted.
ConnectionLimits::Verdict ConnectionLimits::Slot::move_to(const std::string& address) {
  if (!limits_ || address == address_) return Verdict::admitted;
  std::lock_guard lock(limits_->mutex_);
  if (!address.empty()) {
    std::size_t& count = limits_->per_address_[address];
    if (count >= limits_->max_per_address_) {
      if (count == 0) limits_->per_address_.erase(address);
      return Verdict::over_address;
    }
    ++count;
  }
  if (!address_.empty()) {
    auto found = limits_->per_address_.find(address_);
    if (--found->second == 0) limits_->per_address_.erase(found);
  }
  address_ = address;
  return Verdict::admitted;
}

// Repeated calls are harmless, as limits_ is null after the first. The limits object must outlive
// its held slots, since the destructor comes here too.
void ConnectionLimits::Slot::release() {
  if (!limits_) return;
  {
    std::lock_guard lock(limits_->mutex_);
    if (!address_.empty()) {
      auto found = limits_->per_address_.find(address_);
      if (--found->second == 0) limits_->per_address_.erase(found);
    }
    --limits_->total_;
  }
  limits_ = nullptr;
  address_.clear();
}

std::size_t ConnectionLimits::open() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::size_t ConnectionLimits::open_from(const std::string& address) const {
  std::lock_guard lock(mutex_);
  auto found = per_address_.find(address);
  return found == per_address_.end() ? 0 : found->second;
}

}  // namespace ducktrail::server
