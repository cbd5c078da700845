// Image fields.
#include "engine/ui/image.h"

namespace engine {

// Hands the visitor every Image field under its own member name; a field left out here stays
// invisible to it.
void Image::visit_fields(FieldVisitor& visitor) {
  visitor.field("color", color);
  visitor.field("texture", texture);
  visitor.field("corner_radius", corner_radius);
  visitor.field("raycast_target", raycast_target);
  visitor.field("preserve_aspect", preserve_aspect);
  visitor.field("shadow", shadow);
}

}  // namespace engine
