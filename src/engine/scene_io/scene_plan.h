// The checked plan of a scene load (internal to scene_io). Reading a file produces plan nodes for
// every object to create, with field values already converted to their declared types and
// references resolved to plan nodes; only then is anything created, so a bad file changes nothing.
#pragma once

#include <deque>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/field_visitor.h"
#include "engine/core/object_ref.h"
#include "engine/render/material.h"
#include "engine/scene_io/scene_loader.h"

namespace engine {

class Component;
struct ComponentType;
struct PlanNode;

// Thrown while reading and checking; caught by the loader, which then creates nothing.
struct LoadFailure : std::runtime_error {
  explicit LoadFailure(SceneLoadError e) : std::runtime_error(e.message), error(std::move(e)) {}
  SceneLoadError error;
};

// Where a piece of the plan was written, for error messages and for resolving name paths.
struct SourceFile {
  std::string name;                             // as shown in errors
  std::filesystem::path directory;              // includes are relative to it
  std::vector<const PlanNode*> included_roots;  // the trees an included file holds (none: the main file)
};

// An object reference as written ({"ref": "..."} or null) and what it resolves to.
struct RefSpec {
  std::string text;  // empty: unset
  PlanNode* target = nullptr;
  ObjectRef existing;  // an object already in the scene before this load
};
using RefList = std::vector<RefSpec>;

// One field value, in the types of FieldVisitor. `keep` is a null that leaves the value as is.
struct KeepValue {};
using PlanValue = std::variant<KeepValue, bool, int32_t, float, std::string, std::optional<std::string>,
                               glm::vec2, glm::vec3, glm::vec4, RefSpec, RefList, TextureRef>;

struct ComponentPlan {
  const ComponentType* type = nullptr;
  std::optional<bool> enabled;
  std::map<std::string, PlanValue, std::less<>> fields;
  // A copy of a component of a template that was already in the scene, with references into
  // that template remapped to the copies.
  const Component* copy_from = nullptr;
  const std::unordered_map<uint32_t, PlanNode*>* copy_remap = nullptr;
};

// An "instance" entry: which template and what it overrides.
struct InstanceSpec {
  std::string template_name;
  PlanNode* template_node = nullptr;  // a template of this load
  ObjectRef template_object;          // or one already in the scene
  std::vector<ComponentPlan> component_overrides;
  std::optional<std::string> name;
  std::optional<bool> active;
  std::optional<glm::vec3> position;
  std::optional<glm::quat> rotation;
  std::optional<glm::vec3> scale;
  bool expanded = false;
  // Template node -> its copy, the instance's own node first (templates of this load).
  std::vector<std::pair<PlanNode*, PlanNode*>> copies;
  std::unordered_map<const PlanNode*, PlanNode*> copy_of;
};

struct PlanNode {
  std::string name;
  bool active = true;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  std::string id;
  bool is_template = false;
  bool is_copy = false;  // made from a template by an instance entry: its components come from there
  PlanNode* parent = nullptr;
  std::vector<PlanNode*> children;
  std::vector<ComponentPlan> components;
  const SourceFile* file = nullptr;
  std::unique_ptr<InstanceSpec> instance;
  bool expanding = false;  // a template whose instances are being expanded (catches cycles)

  ObjectRef object;  // set when the plan is carried out
};

// A parsed material of the "materials" section.
struct MaterialPlan {
  std::string name;
  Material material;
};

struct ScenePlan {
  std::deque<PlanNode> nodes;  // stable addresses
  std::deque<SourceFile> files;
  std::deque<std::unordered_map<uint32_t, PlanNode*>> remaps;
  std::vector<PlanNode*> template_roots;
  std::vector<PlanNode*> object_roots;
  std::unordered_map<std::string, PlanNode*> ids;
  // Instance roots in the order they were expanded: inner ones before the templates holding them.
  std::vector<PlanNode*> expansions;
  std::vector<MaterialPlan> materials;
  std::optional<float> fixed_delta_time;
  std::optional<uint64_t> random_seed;
};

// Name path of a node ("Canvas/MainPanel/StartButton"), for errors.
std::string plan_path(const PlanNode* node);
[[noreturn]] void fail(const SourceFile* file, const PlanNode* node, std::string message);

}  // namespace engine
