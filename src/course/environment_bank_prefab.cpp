// Field declarations of the bank segment (it has no behaviour).
#include "course/environment_bank_prefab.h"

namespace game {

void environment_bank_prefab::visit_fields(engine::FieldVisitor& v) {
  v.field("positions", positions);
  v.field("environmentcomponents_river", environmentcomponents_river);
}

}  // namespace game
