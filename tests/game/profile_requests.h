// Finding the fake backend's requests by what they carry, for the profile and leaderboard tests:
// after login several reads of one kind are in flight ("statistics/get" for "ducks" and for
// "duckchoice"), so "the latest of a kind" is not enough to answer the right one.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/fake_backend_client.h"

namespace game {

// Requests of one kind, in the order made.
inline std::vector<platform::FakeRequest> requests_of(const platform::FakeBackendClient& backend,
                                                      const std::string& kind) {
  std::vector<platform::FakeRequest> found;
  for (const platform::FakeRequest& request : backend.requests())
    if (request.kind == kind) found.push_back(request);
  return found;
}

// Reads of one statistic ("statistics/get" naming exactly it), in the order made.
inline std::vector<platform::FakeRequest> statistic_reads(const platform::FakeBackendClient& backend,
                                                          const std::string& statistic) {
  std::vector<platform::FakeRequest> found;
  for (const platform::FakeRequest& request : requests_of(backend, "statistics/get"))
    if (request.arguments.value("names", nlohmann::json()) == nlohmann::json::array({statistic}))
      found.push_back(request);
  return found;
}

// Writes of one statistic ("statistics/update" with exactly one update of it), in the order made.
inline std::vector<platform::FakeRequest> statistic_writes(const platform::FakeBackendClient& backend,
                                                           const std::string& statistic) {
  std::vector<platform::FakeRequest> found;
  for (const platform::FakeRequest& request : requests_of(backend, "statistics/update")) {
    const nlohmann::json updates = request.arguments.value("updates", nlohmann::json::array());
    if (updates.size() == 1 && updates[0].value("name", "") == statistic) found.push_back(request);
  }
  return found;
}

// The index of the latest read of this statistic; fails the test (throws) when there is none.
inline size_t latest_statistic_read(const platform::FakeBackendClient& backend,
                                    const std::string& statistic) {
  std::vector<platform::FakeRequest> reads = statistic_reads(backend, statistic);
  if (reads.empty()) throw std::logic_error("no read of statistic " + statistic);
  return reads.back().index;
}

}  // namespace game
