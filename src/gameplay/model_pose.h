// A temporary pose of an object's model: a squash, a wobble or a hop applied to its children,
// which carry the meshes, so the object itself (a physics body, a trigger, the point the
// ducklings follow) keeps its transform. The children's own poses are remembered when the pose
// is taken and put back exactly when it is released.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/object_ref.h"

namespace engine {
class GameObject;
}  // namespace engine

namespace game {

class ModelPose {
 public:
  // Remembers the local transforms of the children of `object`.
  void take(engine::GameObject& object);
  // Poses the remembered children: scaled by `scale` along the object's own axes, turned by
  // `yaw_degrees` about its up axis and rolled by `roll_degrees` about its forward axis, and
  // lifted by `lift` along its up axis (all about the object's origin). Children gone since
  // take() are skipped.
  void apply(glm::vec3 scale, float roll_degrees, float yaw_degrees, float lift) const;
  // Puts every remembered child back as it was and forgets them.
  void release();
  bool taken() const { return !children_.empty(); }

 private:
  struct Child {
    engine::ObjectRef object;
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
  };
  std::vector<Child> children_;
};

}  // namespace game
