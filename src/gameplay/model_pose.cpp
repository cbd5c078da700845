// Posing the children: a child's own scale is stretched by how much the object's scale stretches
// each of the child's axes, so a turned part (a tail) squashes along the same world directions as
// the rest of the model.
#include "gameplay/model_pose.h"

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace game {

void ModelPose::take(engine::GameObject& object) {
  children_.clear();
  for (engine::Transform* child : object.transform().children())
    children_.push_back(
        {child->object().ref(), child->local_position(), child->local_rotation(), child->local_scale()});
}

void ModelPose::apply(glm::vec3 scale, float roll_degrees, float yaw_degrees, float lift) const {
  const glm::quat roll = glm::angleAxis(glm::radians(yaw_degrees), glm::vec3(0.0f, 1.0f, 0.0f)) *
                         glm::angleAxis(glm::radians(roll_degrees), glm::vec3(0.0f, 0.0f, 1.0f));
  for (const Child& child : children_) {
    engine::GameObject* object = child.object.get();
    if (!object) continue;
    engine::Transform& t = object->transform();
    t.set_local_position(roll * (scale * child.position) + glm::vec3(0.0f, lift, 0.0f));
    t.set_local_rotation(roll * child.rotation);
    const glm::vec3 stretch{glm::length(scale * (child.rotation * glm::vec3(1, 0, 0))),
                            glm::length(scale * (child.rotation * glm::vec3(0, 1, 0))),
                            glm::length(scale * (child.rotation * glm::vec3(0, 0, 1)))};
    t.set_local_scale(child.scale * stretch);
  }
}

void ModelPose::release() {
  for (const Child& child : children_) {
    engine::GameObject* object = child.object.get();
    if (!object) continue;
    engine::Transform& t = object->transform();
    t.set_local_position(child.position);
    t.set_local_rotation(child.rotation);
    t.set_local_scale(child.scale);
  }
  children_.clear();
}

}  // namespace game
