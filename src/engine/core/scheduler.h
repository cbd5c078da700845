// Named calls of a component scheduled on the frame clock (step 6 of the frame).
//  - schedule_once(component, "Op", delay): runs once, in the first step 6 whose frame time has
//    reached now + delay. Delay 0 made during a frame runs in that frame's step 6.
//  - schedule_repeating(component, "Op", delay, interval): first at now + delay, then each due
//    time is the previous due time plus the interval; at most once per frame.
//  - cancel(component): drops every pending call of the component.
// "Now" is the frame clock also when scheduling from a physics step or trigger hook. Calls of a
// cancelled component, or of one whose object is being destroyed, never run. Due calls run in
// order of due time, then of scheduling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Clock;
class Component;

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : clock_(clock) {}

  // Both return false (and schedule nothing) when the component's type has no such operation.
  bool schedule_once(Component& component, const std::string& operation, double delay);
  bool schedule_repeating(Component& component, const std::string& operation, double delay, double interval);
  void cancel(Component& component);
  bool has_pending(const Component& component) const;
  size_t size() const { return entries_.size(); }

  // Frame loop: runs the calls that are due at the current frame time.
  void run_due();

 private:
  struct Entry {
    Component* component;
    std::string operation;
    double due;
    double interval;
    bool repeating;
    uint64_t sequence;
    uint64_t last_run_frame;
    bool cancelled;
  };
  bool add(Component& component, const std::string& operation, double delay, double interval, bool repeating);

  const Clock& clock_;
  std::vector<Entry> entries_;
  uint64_t next_sequence_ = 0;
  bool running_ = false;
};

}  // namespace engine
