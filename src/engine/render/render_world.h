// The per-scene list of render components (scene.extension<RenderWorld>()). Components add
// themselves when created in the world (never as templates); each entry keeps the object's
// handle, so entries of destroyed objects are recognised and dropped by prune().
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/object_ref.h"

namespace engine {

class MeshRenderer;
class Camera;
class DirectionalLight;
class Environment;

class RenderWorld {
 public:
  template <class T>
  struct Entry {
    ObjectRef object;
    T* component;
  };

  std::vector<Entry<MeshRenderer>> renderers;
  std::vector<Entry<Camera>> cameras;  // in creation order: the first active one draws
  std::vector<Entry<DirectionalLight>> lights;
  std::vector<Entry<Environment>> environments;

  // Drops the entries whose object has been destroyed, keeping the order of the rest.
  void prune() {
    prune(renderers);
    prune(cameras);
    prune(lights);
    prune(environments);
  }

 private:
  template <class T>
  static void prune(std::vector<Entry<T>>& entries) {
    std::erase_if(entries, [](const Entry<T>& entry) { return !entry.object; });
  }
};

}  // namespace engine
