// Copies the public fields of one component to another of the same type through the field
// visitor, remapping object references on the way (template copies point inside the copy).
#pragma once

#include <functional>

#include "engine/core/component.h"

namespace engine {

using RefRemap = std::function<ObjectRef(const ObjectRef&)>;

void copy_fields(Component& from, Component& to, const RefRemap& remap);

}  // namespace engine
