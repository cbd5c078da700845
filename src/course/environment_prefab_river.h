// A river segment of the course. When it starts it places one scenery piece, chosen at random,
// 2.3 units below one of its first five position markers, and records the piece in the
// spawner's allprefabs so the restart removes it with the course.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class environment_prefab_river : public engine::Component {
 public:
  engine::ObjectRef spawner;                 // set by the spawner right after the copy
  std::vector<engine::ObjectRef> positions;  // position markers (at least 5)
  std::vector<engine::ObjectRef>
      environmentcomponents_river;  // scenery templates (at least as many as markers)

  void start() override;
  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
