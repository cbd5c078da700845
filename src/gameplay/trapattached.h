// A trap slot of the course. When it starts it draws what the player meets at that point: a
// duckling, a single small trap, a row of five small traps with one gap, or a lasting trap; it
// creates them from its template lists at its five markers, wires their references and records
// them in the spawner's allprefabs. After that it does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "course/trap_slot.h"
#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class trapattached : public engine::Component, public TrapSlot {
 public:
  std::vector<engine::ObjectRef> positions;  // the five markers across the course, index 0 to 4
  engine::ObjectRef littleduck;              // duckling template
  std::vector<engine::ObjectRef> smalltraps_river;
  std::vector<engine::ObjectRef> smalltraps_street;
  std::vector<engine::ObjectRef> lastedtraps_river;
  std::vector<engine::ObjectRef> lastedtraps_street;
  engine::ObjectRef gamemanager;  // taken from the spawner when the slot starts
  engine::ObjectRef spawner;      // set by the spawner right after it creates the slot

  void start() override;
  // The course's side of the slot: the spawner names itself right after the copy.
  void set_spawner(const engine::ObjectRef& placed_by) override { spawner = placed_by; }
  void visit_fields(engine::FieldVisitor& v) override;

  // What the slot drew, for tests and tools: kind 0 duckling, 1 small trap, 2 trap row, 3 lasting
  // trap; -1 before start. `position_index` is the marker index k (0 to 4).
  int32_t content_kind() const { return content_kind_; }
  int32_t position_index() const { return position_index_; }

 private:
  int32_t content_kind_ = -1;
  int32_t position_index_ = -1;
};

}  // namespace game
