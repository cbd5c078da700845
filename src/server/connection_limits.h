// Caps on open connections: in all, and per client address, so that one client (or a few) can
// not take every connection the server is willing to hold. A connection holds a Slot for as
// long as it is open; the slot can move to another address once a trusted proxy has said who
// the client behind it is.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ducktrail::server {

class ConnectionLimits {
 public:
  ConnectionLimits(std::size_t max_total, std::size_t max_per_address)
      : max_total_(max_total), max_per_address_(max_per_address) {}

  enum class Verdict { admitted, over_total, over_address };

  // One open connection's share of the limits. An empty address counts in the total only
  // (a trusted proxy's connection before its first request names the client).
  class Slot {
   public:
    Slot() = default;
    ~Slot() { release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    const std::string& address() const { return address_; }
    bool held() const { return limits_ != nullptr; }
    // Counts the connection under `address` instead; over_address (and no change) when that
    // address already has its share.
    Verdict move_to(const std::string& address);
    void release();

   private:
    friend class ConnectionLimits;
    ConnectionLimits* limits_ = nullptr;
    std::string address_;
  };

  // Takes a slot for a new connection from `address`, unless a cap is reached.
  Verdict admit(const std::string& address, Slot& slot);

  std::size_t open() const;
  std::size_t open_from(const std::string& address) const;

 private:
  const std::size_t max_total_;
  const std::size_t max_per_address_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> per_address_;
};

}  // namespace ducktrail::server
