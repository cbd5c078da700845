// One HTTP request through the browser's fetch(), its outcome handed to a callback on the main
// thread (the page's event loop, between frames). A request the browser could not make or that
// got no answer in time (an unreachable server, a refused cross-origin call: fetch reports
// status 0 for both) is a transport failure.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/backend/retry_policy.h"

namespace platform {

struct FetchRequest {
  bool get = true;
  std::string url;
  std::string session_ticket;   // empty: no Authorization header
  std::string idempotency_key;  // empty: none
  std::string body;             // JSON of a POST
  std::chrono::milliseconds timeout{10000};
};

// Sends `request`; `done` runs once with its outcome, from the page's event loop.
void browser_fetch(const FetchRequest& request, std::function<void(const Attempt&)> done);

// Runs `then` after `wait`, from the page's event loop.
void browser_after(std::chrono::milliseconds wait, std::function<void()> then);

}  // namespace platform
