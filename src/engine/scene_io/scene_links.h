// The parts of a scene plan that connect objects: "instance" entries become copies of their
// template's tree (so name paths can walk into them), references are resolved to plan nodes or
// to objects already in the scene, and copies take their template's components with references
// inside the template pointing at the copies instead, exactly as Scene::instantiate does.
#pragma once

#include "engine/scene_io/scene_plan.h"

namespace engine {

class Scene;

// In this order; each throws LoadFailure on a template or reference that names nothing.
void expand_instances(const Scene& scene, ScenePlan& plan);
void resolve_references(const Scene& scene, ScenePlan& plan);
void copy_template_components(ScenePlan& plan);

}  // namespace engine
