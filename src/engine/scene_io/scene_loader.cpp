// The load in two halves: read and check everything into a plan (which may fail and then leaves
// no trace), then carry the plan out (which cannot fail).
#include "engine/scene_io/scene_loader.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/scene.h"
#include "engine/scene_io/scene_builder.h"
#include "engine/scene_io/scene_links.h"
#include "engine/scene_io/scene_parser.h"
#include "engine/scene_io/scene_plan.h"

namespace engine {

std::string SceneLoadError::text() const {
  std::string out = file;
  // The separator is added only when there is text before it: with an empty path the result is
  // "level.json: bad JSON", without a gap.
  for (const std::string* part : {&path, &message}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ": ";
    out += *part;
  }
  return out;
}

std::string plan_path(const PlanNode* node) {
  std::string path;
  // Goes up to the root and puts names in front. A null node gives an empty path, for errors that
  // belong to no object.
  for (const PlanNode* n = node; n; n = n->parent) {
    const std::string name = n->name.empty() ? std::string("<unnamed>") : n->name;
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

void fail(const SourceFile* file, const PlanNode* node, std::string message) {
  // Does not return; callers rely on that and use the checked value straight after.
  throw LoadFailure(SceneLoadError{file ? file->name : std::string(), plan_path(node), std::move(message)});
}

namespace {

Result<void, SceneLoadError> load(Scene& scene, const nlohmann::json& document, const std::string& file_name,
                                  const std::filesystem::path& directory) {
  ScenePlan plan;
  try {
    // The order matters: instances are expanded first so that paths can lead into their children,
    // and components are copied last so that resolved references can be redirected. The scene is
    // only read until the build, which is why a LoadFailure leaves it as it was.
    SceneParser(plan).parse_document(document, file_name, directory);
    expand_instances(scene, plan);
    resolve_references(scene, plan);
    copy_template_components(plan);
  } catch (const LoadFailure& failure) {
    spdlog::warn("scene load refused: {}", failure.error.text());
    return failure.error;
  }
  SceneBuilder::build(scene, plan);
  return {};
}

}  // namespace

Result<void, SceneLoadError> load_scene_file(Scene& scene, const std::filesystem::path& file) {
  const std::string name = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return SceneLoadError{name, "", "cannot open the file"};
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json document;
  try {
    document =
        nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::exception& e) {  // bad syntax, or a number out of range
    return SceneLoadError{name, "", std::string("bad JSON: ") + e.what()};
  }
  // Includes start from the directory of this file, not from the working directory.
  return load(scene, document, name, file.parent_path());
}

Result<void, SceneLoadError> load_scene_json(Scene& scene, const nlohmann::json& document,
                                             const std::filesystem::path& base_dir) {
  // There is no file here, so "(scene)" takes its place in error texts.
  return load(scene, document, "(scene)", base_dir);
}

}  // namespace engine
