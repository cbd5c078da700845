// Reading a scene document (and the files it includes) into a ScenePlan: every key, component
// type, field name and value type is checked here, so that what follows can no longer fail on
// the file's content. Throws LoadFailure naming file, object path and field.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/scene_io/scene_plan.h"

namespace engine {

class SceneParser {
 public:
  explicit SceneParser(ScenePlan& plan) : plan_(plan) {}

  // `file` names the document in errors; includes are relative to `directory`.
  void parse_document(const nlohmann::json& document, const std::string& file,
                      const std::filesystem::path& directory);

 private:
  void parse_settings(const nlohmann::json& settings, const SourceFile* file);
  void parse_materials(const nlohmann::json& materials, const SourceFile* file);
  void parse_material_include(const nlohmann::json& name, const SourceFile* file);
  void parse_entries(const nlohmann::json& list, const SourceFile* file, PlanNode* parent, bool is_template,
                     const char* where);
  // One entry of a list; an include of a list of objects adds several.
  void parse_entry(const nlohmann::json& entry, const SourceFile* file, PlanNode* parent, bool is_template);
  PlanNode& new_node(const SourceFile* file, PlanNode* parent, bool is_template);
  void parse_object(const nlohmann::json& entry, PlanNode& node);
  void parse_instance(const nlohmann::json& entry, PlanNode& node);
  // An object's or instance's id, components (into `components`) and children.
  void parse_contents(const nlohmann::json& entry, PlanNode& node, std::vector<ComponentPlan>& components);
  void parse_include(const nlohmann::json& entry, const SourceFile* file, PlanNode* parent, bool is_template);
  ComponentPlan parse_component(const nlohmann::json& entry, const PlanNode& node, size_t index);
  void assign_id(const nlohmann::json& value, PlanNode& node);

  // An included file, read and parsed, with the identity that include cycles are checked by.
  struct Included {
    SourceFile* file = nullptr;
    nlohmann::json document;
    std::filesystem::path identity;
  };
  // Reads a file named relative to `file`. A file that includes itself or cannot be opened is
  // passed to `refuse` (which throws the caller's error); bad JSON is refused naming the file.
  Included read_include(const std::string& name, const SourceFile* file,
                        const std::function<void(const std::string&)>& refuse);

  ScenePlan& plan_;
  std::vector<std::filesystem::path> include_stack_;  // files being read, to refuse include cycles
};

}  // namespace engine
