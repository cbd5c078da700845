// A bank segment of the course. It shows what its template holds and places nothing of its own;
// the two lists mirror the river segment's so one scene editor view serves both.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class environment_bank_prefab : public engine::Component {
 public:
  std::vector<engine::ObjectRef> positions;
  std::vector<engine::ObjectRef> environmentcomponents_river;

  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
