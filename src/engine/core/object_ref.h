// Handles to scene objects. A handle names an object slot and the generation it was made for,
// so once the object is destroyed (end of frame) every handle to it reads as empty. Game code
// keeps handles across frames, never raw pointers.
#pragma once

#include <cstdint>

namespace engine {

class GameObject;
class Scene;

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(Scene* scene, uint32_t index, uint32_t generation)
      : scene_(scene), index_(index), generation_(generation) {}

  // The object, or nullptr when the handle is empty or its object has been destroyed.
  GameObject* get() const;
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

  // True when the handle was never set (as opposed to set and since destroyed).
  bool is_unset() const { return scene_ == nullptr; }
  Scene* scene() const { return scene_; }
  uint32_t index() const { return index_; }
  uint32_t generation() const { return generation_; }

  friend bool operator==(const ObjectRef& a, const ObjectRef& b) {
    return a.scene_ == b.scene_ && a.index_ == b.index_ && a.generation_ == b.generation_;
  }

 private:
  Scene* scene_ = nullptr;
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace engine
