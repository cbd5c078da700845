// Due calls are run from a snapshot of the list: calls scheduled while step 6 runs wait for
// the next frame, so a repeating call with interval 0 cannot loop within one frame.
#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"

namespace engine {

bool Scheduler::add(Component& component, const std::string& operation, double delay, double interval,
                    bool repeating) {
  if (!component.type().find_operation(operation)) return false;
  const uint64_t frame = clock_.frame_count();
  // Made during step 6, a call is not run again in the same pass (last_run_frame = frame).
  entries_.push_back({&component, operation, clock_.time() + std::max(0.0, delay), std::max(0.0, interval),
                      repeating, next_sequence_++, running_ ? frame : 0, false});
  return true;
}

bool Scheduler::schedule_once(Component& component, const std::string& operation, double delay) {
  return add(component, operation, delay, 0.0, false);
}

bool Scheduler::schedule_repeating(Component& component, const std::string& operation, double delay,
                                   double interval) {
  return add(component, operation, delay, interval, true);
}

void Scheduler::cancel(Component& component) {
  for (auto& entry : entries_)
    if (entry.component == &component) entry.cancelled = true;
  if (!running_) std::erase_if(entries_, [](const Entry& entry) { return entry.cancelled; });
}

bool Scheduler::has_pending(const Component& component) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.component == &component && !e.cancelled; });
}

void Scheduler::run_due() {
  const double now = clock_.time();
  const uint64_t frame = clock_.frame_count();
  // Tolerance for frame times summed in floating point (0.2 s after 9 frames of 1/45 s).
  const double epsilon = 1e-9;

  std::vector<size_t> due;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (!e.cancelled && e.due <= now + epsilon && e.last_run_frame != frame) due.push_back(i);
  }
  std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
    const Entry& x = entries_[a];
    const Entry& y = entries_[b];
    return x.due != y.due ? x.due < y.due : x.sequence < y.sequence;
  });

  running_ = true;
  for (size_t index : due) {
    // Copy what the call needs: the call may schedule and so grow the list.
    Entry entry = entries_[index];
    if (entries_[index].cancelled) continue;
    if (entry.component->object().is_being_destroyed()) {
      entries_[index].cancelled = true;
      continue;
    }
    if (entry.repeating) {
      entries_[index].due = entry.due + entry.interval;
      entries_[index].last_run_frame = frame;
    } else {
      entries_[index].cancelled = true;
    }
    if (auto* op = entry.component->type().find_operation(entry.operation)) (*op)(*entry.component);
  }
  running_ = false;
  std::erase_if(entries_, [](const Entry& entry) { return entry.cancelled; });
}

}  // namespace engine
