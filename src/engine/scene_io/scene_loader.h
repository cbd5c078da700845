// Loading scene files (JSON) into a scene, all or nothing, and dumping the world's state.
//
// A file has "settings", "materials", "templates" (objects that never run, copied by
// Scene::instantiate and by "instance" entries) and "objects" (the world). An object entry is a
// plain object, {"include": "file.json"} (an object or a list of them from a file relative to the
// including one) or {"instance": "<template id or name>", ...overrides} (a copy of a template).
// Field values are checked against each component type's declared fields; references are
// {"ref": "<id or name path>"}. Any error (bad JSON, unknown type or field, wrong value type,
// reference to nothing, missing include) refuses the whole load and leaves the scene unchanged.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/result.h"

namespace engine {

class Scene;

struct SceneLoadError {
  std::string file;     // the file the error is in (an included file when it is there)
  std::string path;     // name path of the object, e.g. "Canvas/MainPanel/StartButton"; may be empty
  std::string message;  // what is wrong, naming the component and field where there is one
  // "<file>: <path>: <message>" (parts that are empty left out).
  std::string text() const;
};

Result<void, SceneLoadError> load_scene_file(Scene& scene, const std::filesystem::path& file);
// Loads an already parsed document; includes are relative to base_dir.
Result<void, SceneLoadError> load_scene_json(Scene& scene, const nlohmann::json& document,
                                             const std::filesystem::path& base_dir);

// JSON text of every world object in tree order: name path, active flags, world position and
// Euler rotation, and each component's type, enabled flag and fields.
std::string dump_scene_state(const Scene& scene);

}  // namespace engine
