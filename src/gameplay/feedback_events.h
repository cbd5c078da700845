// What happened in a run, told to the effects that show it (squash, shake, flash, splash, pop,
// ring, confetti, flying coins). The gameplay components send an event at the moment it happens;
// effect components listen through the scene. Effects only draw: a scene without a renderer
// (headless runs) has none listening, so sending costs a lookup and nothing else, and nothing an
// effect does ever reaches the game's state, its physics or its random source.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace engine {
class Scene;
}  // namespace engine

namespace game {

enum class FeedbackKind {
  knock,            // a small trap knocked the mother duck (subject); source: the trap
  lasting_trap,     // a lasting trap (source) ended the run of the mother duck (subject)
  duckling_joined,  // the duckling (subject) joined the chain of the mother duck (source)
  finish,           // the mother duck (subject) reached the finish line; count: coins to pop
  coin_popped,      // the finish's coin burst popped coin number `count` (1 for the first)
};

struct FeedbackEvent {
  FeedbackKind kind;
  engine::ObjectRef subject;
  engine::ObjectRef source;
  int32_t count = 0;
};

// Tells every listening effect of the scene, in the order they began to listen.
void send_feedback(engine::Scene& scene, const FeedbackEvent& event);

// Whether the scene is drawn (it has a renderer, as a window gives it): effects are off otherwise.
bool scene_is_drawn(engine::Scene& scene);

// Base of the effect components. In a drawn scene it listens from its start until it is
// destroyed, while it is enabled and its object active; in a scene that is not drawn it switches
// itself off at start, so none of its hooks runs.
class FeedbackEffect : public engine::Component {
 public:
  void start() override;
  void on_destroy() override;

  virtual void on_feedback(const FeedbackEvent& event) = 0;

 protected:
  // Called by start() in a drawn scene, after the effect began to listen.
  virtual void start_effect() {}
};

}  // namespace game
