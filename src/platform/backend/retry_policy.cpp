// The verdict on one try and the jittered, capped, doubling wait before the next.
#include "platform/backend/retry_policy.h"

#include <algorithm>
#include <cstdio>

#include "platform/backend/backend_wire.h"

namespace platform {

// A 401 is final for a call that carried no ticket, so a refused login does not ask for another
// login. Whatever matches neither test is final too, 403 and 404 as much as 200; telling a success
// from a refusal is left to the caller.
Verdict judge(const Attempt& attempt, bool needs_session) {
  const int status = attempt.status;
  if (status == 0 || status == 408 || status == 429 || status >= 500) return Verdict::try_again;
  if (status == 401 && needs_session) return Verdict::renew_session;
  return Verdict::answered;
}

std::optional<std::chrono::milliseconds> parse_retry_after(const std::string& value) {
  const size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  const size_t end = value.find_last_not_of(" \t") + 1;
  int64_t seconds = 0;
  for (size_t i = start; i < end; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    // Held to 3600 at each digit, so a long run of digits cannot overflow: "7200" goes 7, 72, 720,
    // 3600, and further digits leave it there.
    seconds = std::min<int64_t>(seconds * 10 + (value[i] - '0'), 3600);
  }
  return std::chrono::milliseconds(seconds * 1000);
}

std::string failure_text(const Attempt& attempt) {
  if (attempt.status == 0) return attempt.transport_error;
  std::string code;
  std::string message;
  if (wire::parse_error(attempt.body, code, message)) {
    return std::to_string(attempt.status) + " " + code + (message.empty() ? "" : ": " + message);
  }
  return "answered " + std::to_string(attempt.status);
}

std::string retry_wait_text(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
  return text;
}

std::chrono::milliseconds Backoff::delay(int failures, std::optional<std::chrono::milliseconds> retry_after) {
  const int64_t first = std::max<int64_t>(1, settings_.first.count());
  const int64_t cap = std::max<int64_t>(first, settings_.cap.count());
  int64_t wait = first;
  // Stops at the cap, so many failures cannot overflow the wait. With the default settings 3
  // failures give 800 ms, 400 to 800 after the jitter; 7 give 12800, cut to 8000.
  for (int i = 1; i < failures && wait < cap; ++i) wait *= 2;
  wait = std::min(wait, cap);
  // Equal jitter: the upper half at random, so the waits still grow while spreading out.
  std::uniform_int_distribution<int64_t> half(0, wait / 2);
  wait -= half(random_);
  // Applied after the jitter and the cap, so neither can shorten what the server asked for.
  if (retry_after) wait = std::max<int64_t>(wait, retry_after->count());
  return std::chrono::milliseconds(wait);
}

}  // namespace platform
