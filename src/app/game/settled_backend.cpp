// Forwarding and the hand-on of answers.
#include "app/game/settled_backend.h"

#include <thread>

namespace app {

size_t SettledBackendClient::hand_on_answers(std::chrono::milliseconds wait_limit) {
  if (wait_limit.count() > 0) {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (inbox_.pending() < in_flight_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const size_t answers = inbox_.drain();
  in_flight_ -= std::min(answers, in_flight_);
  return answers;
}

void SettledBackendClient::send(platform::AnyCall call) {
  ++in_flight_;  // each call counts once, whichever of its callbacks answers it
  call.succeed = [this, succeed = std::move(call.succeed)](const std::any& answer) {
    frame_tasks_.post([succeed, answer] { succeed(answer); });
  };
  call.fail = [this, fail = std::move(call.fail)](const platform::BackendError& failure) {
    frame_tasks_.post([fail, failure] { fail(failure); });
  };
  inner_.send(std::move(call));
}

}  // namespace app
