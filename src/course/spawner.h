// The level spawner: lays out one course along +z (trap slots, river segments, bank segments,
// each row from z = 1 spread over at most 70 units) and records every course object in
// `allprefabs`, so the restart can destroy the whole course before the next one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class spawner : public engine::Component {
 public:
  engine::ObjectRef trapposprefab;            // trap-slot template (carries trapattached)
  engine::ObjectRef riverenvironmentprefab;   // river-segment template (carries environment_prefab_river)
  engine::ObjectRef bankenvironmentprefab;    // bank-segment template
  engine::ObjectRef gamemanager;              // the hub's object; trap slots reach the hub through it
  std::vector<engine::ObjectRef> allprefabs;  // every object of the current course, in creation order
  int32_t environment_dense_river = 0;
  int32_t environment_dense_banks = 0;
  float gap = 0.0f;  // kept for the scene; no layout reads it

  // Lays out one course and appends its objects to allprefabs. Never removes an earlier course.
  // `level` does not change the layout.
  void SpawnLevel(const std::string& level, int32_t trapnumber);

  // Whether the trap slot at `slot_z` of the current course may hold a lasting trap; a slot that
  // is allowed one counts as holding it. None stands within the clear start (the first seconds of
  // swimming, so a player can find the steering before anything ends the run), and on the gentle
  // course (the tutorial's slot count or fewer) lasting traps stand at least kGentleLastingGap
  // apart, so that course has fewer of them and wider gaps. Slots ask in the order they start.
  bool take_lasting_trap(float slot_z);

  void visit_fields(engine::FieldVisitor& v) override;

 private:
  int32_t laid_out_count_ = 0;    // the slot count of the latest layout
  float last_lasting_z_ = -1e9f;  // where the latest lasting trap of the gentle course stands
};

// Where the k-th of `count` evenly spaced course objects stands: (0, 0.5, (70 / count) * k + 1),
// with an integer spacing, so counts above 70 put the whole row at z = 1.
float course_row_z(int32_t count, int32_t k);

// Trap slots nearer the start than this z hold no lasting trap (the duck starts at about z = -10.5
// and cruises at about 2.9 units a second, so the first one is some four seconds away).
inline constexpr float kClearStartZ = 2.0f;
// The tutorial's slot count (no level cleared yet); a course of this many slots or fewer is gentle.
inline constexpr int32_t kGentleSlotCount = 30;
// On the gentle course, the least distance along the river between two lasting traps.
inline constexpr float kGentleLastingGap = 9.0f;

}  // namespace game
