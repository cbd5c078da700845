// Decoration: keeps this object's skin (its renderer's main texture) the same as the source
// object's. The store puts a chosen skin on one model of the duck (the body); the head and wings
// beside it, and the duck idling on the menu, wear it too through this.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class skincopy : public engine::Component {
 public:
  engine::ObjectRef source;  // the object whose MeshRenderer wears the skin

  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
