// The run's progress on the HUD: a thin bar at the top of the screen whose fill, and the duck
// marker riding on it, show how far the mother duck has come from her start to the finish line.
// The bar shows only while a run is on, that is while the steering object is active.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class run_progress : public engine::Component {
 public:
  engine::ObjectRef player;       // the mother duck
  engine::ObjectRef finish_line;  // its z is the end of the course
  engine::ObjectRef steering;     // the steering object: active while a run is on
  engine::ObjectRef bar;          // shown during runs, hidden between them
  engine::ObjectRef fill;         // a RectTransform whose right anchor follows the progress
  engine::ObjectRef marker;       // a RectTransform whose horizontal anchors follow the progress
  float start_z = -10.54f;        // where every run starts

  // From 0 at the start to 1 at the finish line, held in that range.
  float progress() const;

  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
