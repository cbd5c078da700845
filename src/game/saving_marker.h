// The "offline — saving…" marker: while the backend client holds writes it has not got an answer
// for, and they are being retried or have waited about a second, the marker object is shown;
// once nothing waits it is hidden again. The component sits on an always-active HUD object and
// switches the object named by `marker`, so it keeps running while the marker is hidden.
#pragma once

#include <optional>

#include "engine/core/component.h"
#include "engine/core/field_visitor.h"
#include "engine/core/object_ref.h"

namespace game {

class saving_marker : public engine::Component {
 public:
  // Writes that wait this long show the marker even before a retry (a slow backend).
  static constexpr double kShowAfterSeconds = 1.0;

  engine::ObjectRef marker;

  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

 private:
  // Frame time at which the client last went from no waiting write to some.
  std::optional<double> waiting_since_;
};

}  // namespace game
