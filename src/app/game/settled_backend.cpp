// Forwarding, the hand-on of answers, and the warnings about late ones.
#include "app/game/settled_backend.h"

#include <cstdio>
#include <thread>

#include "platform/backend/backend_wire.h"
#include "platform/platform_log.h"

namespace app {

namespace {

// "20 ms" below a second, "30.0 s" from there on.
std::string seconds_text(std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char text[32];
  if (seconds < 1.0) {
    // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0196 s becomes 20.1 and
    // prints "20 ms".
    std::snprintf(text, sizeof text, "%d ms", static_cast<int>(seconds * 1000.0 + 0.5));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  }
  return text;
}

}  // namespace

size_t SettledBackendClient::hand_on_answers(std::chrono::milliseconds wait_limit) {
  // The wrappers below run in the drain: each takes its call off the waiting list.
  size_t answers = inbox_.drain();
  // Without a limit this is a single drain that never blocks and declares nothing late.
  if (wait_limit.count() <= 0) return answers;
  const auto deadline = Clock::now() + wait_limit;
  bool away = false;
  // `awaited_` falls only when a drain runs the wrappers on this thread, so the loop has to drain
  // after each sleep or it would always run to the deadline. `away` is asked last and becomes true
  // only when it is what ends the loop.
  while (awaited_ > 0 && Clock::now() < deadline && !(away = inner_.pending_writes().retrying)) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    answers += inbox_.drain();
  }
  // Takes in answers that landed between the last drain and the loop's end, so they are not
  // declared late.
  answers += inbox_.drain();
  if (awaited_ > 0) declare_late(away ? std::nullopt : std::optional(wait_limit));
  return answers;
}

void SettledBackendClient::declare_late(std::optional<std::chrono::milliseconds> waited) {
  std::string first;
  size_t count = 0;
  for (auto& [id, waiting] : waiting_) {
    // Requests already late were named by an earlier warning. The map runs in sending order, so
    // `first` is the oldest of the new ones.
    if (waiting.late) continue;
    waiting.late = true;
    if (count++ == 0) first = waiting.request;
  }
  // Keeps `awaited_` equal to the number of waiting entries that are not late; the next wait then
  // skips these.
  awaited_ = 0;
  // One request adds nothing, two add " and 1 more request", three add " and 2 more requests".
  const std::string others =
      count > 1 ? " and " + std::to_string(count - 1) + " more request" + (count > 2 ? "s" : "") : "";
  if (waited) {
    platform::platform_log().warn("backend: no answer within {} to {}{}; frames go on without waiting for it",
                                  seconds_text(*waited), first, others);
  } else {
    platform::platform_log().warn(
        "backend: no answer to {}{} while the backend cannot be reached; frames go on without waiting for it",
        first, others);
  }
}

void SettledBackendClient::answered(uint64_t id) {
  const auto found = waiting_.find(id);
  // The first callback erased the entry, so a second one for the same call cannot lower `awaited_`
  // twice.
  if (found == waiting_.end()) return;
  if (found->second.late) {
    platform::platform_log().warn("backend: the late answer to {} arrived after {}", found->second.request,
                                  seconds_text(Clock::now() - found->second.sent));
  } else {
    --awaited_;
  }
  waiting_.erase(found);
}

void SettledBackendClient::send(platform::AnyCall call) {
  // Each call counts once, whichever of its callbacks answers it.
  const uint64_t id = next_id_++;
  // Entered before the call is sent, so that an answer always finds its entry, and while `call`
  // still holds its row and route.
  waiting_[id] = Waiting{std::string(call.row->name) + " (" + platform::wire::report_route(call) + ")",
                         Clock::now(), false};
  ++awaited_;
  // The wrapper runs in the inbox drain and only posts the caller's callback, with its own copy of
  // the answer. It captures `this`, so this client must outlive every callback still queued.
  call.succeed = [this, id, succeed = std::move(call.succeed)](const std::any& answer) {
    answered(id);
    frame_tasks_.post([succeed, answer] { succeed(answer); });
  };
  call.fail = [this, id, fail = std::move(call.fail)](const platform::BackendError& failure) {
    answered(id);
    frame_tasks_.post([fail, failure] { fail(failure); });
  };
  inner_.send(std::move(call));
}

}  // namespace app
