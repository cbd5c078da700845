// The per-scene list of render components (scene.extension<RenderWorld>()). Components add
// themselves when created in the world (never as templates); each entry keeps the object's
// handle, so entries of destroyed objects are recognised and dropped by prune(): by the renderer
// before it draws, and by add() before a full list grows, so that a scene that is never drawn
// (headless) keeps its lists bounded by what is alive.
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

  // Adds an entry to one of the lists above. A full list is pruned before it would grow, so it
  // never holds more than about twice the entries that are alive, drawn or not.
  template <class T>
  void add(std::vector<Entry<T>>& entries, ObjectRef object, T* component) {
    if (entries.size() == entries.capacity()) prune(entries);
    entries.push_back({object, component});
  }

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
