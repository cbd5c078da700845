// The hub as the gameplay components see it: what they tell it (the finish reached, a lasting
// trap hit) and the little they read from it (the chain's duck count, the course kind, the mother
// duck). The hub holds one implementation as a member and registers it for its object; a trap or
// the finish line finds it through the hub object reference the scene or the spawner gave it, so
// gameplay never includes the hub.
#pragma once

#include <cstdint>

#include "engine/core/object_ref.h"

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace game {

class RunHub {
 public:
  RunHub(const RunHub&) = delete;
  RunHub& operator=(const RunHub&) = delete;

  // The mother duck reached the finish line: the level is cleared.
  virtual void finish_reached() = 0;
  // The mother duck ran into a lasting trap: the run is over.
  virtual void lasting_trap_hit() = 0;
  // The ducklings in the mother duck's chain, as the hub last counted them.
  virtual int32_t duckcount() const = 0;
  // The course kind of the current run: 0 the river, 1 the street.
  virtual int32_t currentlevel() const = 0;
  // The mother duck.
  virtual engine::ObjectRef mother_duck() const = 0;

  // Makes this the hub that run_hub_of() finds for `hub_object`, until this is destroyed or
  // registered for another object. Registering twice for the same object changes nothing.
  void register_for(engine::GameObject& hub_object);

 protected:
  RunHub() = default;
  ~RunHub();

 private:
  void unregister();
  engine::Scene* scene_ = nullptr;
  engine::ObjectRef hub_object_;  // a handle, so a new object in a freed slot is never taken for it
};

// The hub registered for the object `hub_object` refers to, or nullptr when the reference is
// unset, its object is gone, or no hub is registered for it.
RunHub* run_hub_of(const engine::ObjectRef& hub_object);

}  // namespace game
