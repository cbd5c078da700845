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

  void visit_fields(engine::FieldVisitor& v) override;
};

// Where the k-th of `count` evenly spaced course objects stands: (0, 0.5, (70 / count) * k + 1),
// with an integer spacing, so counts above 70 put the whole row at z = 1.
float course_row_z(int32_t count, int32_t k);

}  // namespace game
