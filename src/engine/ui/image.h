// A filled rectangle: a colour, optionally a texture (multiplied by the colour), with rounded
// corners and an optional soft drop shadow. With raycast_target it is a hit-test target: a
// touch on it does not reach UI elements drawn below it.
#pragma once

#include "engine/core/component.h"

namespace engine {

class Image : public Component {
 public:
  Color color{1.0f};
  TextureRef texture;
  float corner_radius = 0.0f;  // reference pixels
  bool raycast_target = true;
  bool preserve_aspect = false;  // fit the texture inside the rect keeping its aspect ratio
  float shadow = 0.0f;           // reference pixels of soft shadow below the image, 0 for none

  void visit_fields(FieldVisitor& visitor) override;
};

}  // namespace engine
