// A trap slot as the course lays it out. The spawner copies the slot template along the course
// and tells each copy which spawner placed it; what the slot then puts on the course (ducklings
// and traps) is gameplay's business: gameplay's trapattached implements this and reads the
// spawner back (the hub's object, the list of course objects). So the course owns the seam and
// never includes gameplay, and the arrow runs one way, gameplay to course.
#pragma once

#include "engine/core/object_ref.h"

namespace game {

class TrapSlot {
 public:
  virtual ~TrapSlot() = default;
  // Called by the spawner right after it copies the slot, before the slot starts.
  virtual void set_spawner(const engine::ObjectRef& spawner) = 0;
};

}  // namespace game
