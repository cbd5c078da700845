// Object creation from a plan; a friend of GameObject and Component so that fields and the
// enabled flag are set before on_created, as in template copies.
#include "engine/scene_io/scene_builder.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_copy.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/material.h"

namespace engine {

namespace {

// Hands the plan's values to a component's fields; fields the plan does not name keep theirs.
class PlanApplier : public UniformFieldVisitor<PlanApplier> {
 public:
  // Keeps a reference, so the plan must outlive the applier.
  explicit PlanApplier(const ComponentPlan& plan) : plan_(plan) {}
  template <class T>
  void visit(const char* name, T& v) {
    take(name, v);
  }
  // References need their own overloads because the plan holds them as RefSpec, which must first
  // be turned into an object. For an ObjectRef field, overload resolution prefers this one to the
  // template.
  void visit(const char* name, ObjectRef& v) {
    if (const PlanValue* value = find(name))
      if (auto* ref = std::get_if<RefSpec>(value)) v = to_object(*ref);
  }
  void visit(const char* name, std::vector<ObjectRef>& v) {
    if (const PlanValue* value = find(name))
      if (auto* list = std::get_if<RefList>(value)) {
        // The plan's list replaces the old entries, including any just copied from a source
        // component; an empty list clears the field.
        v.clear();
        for (const RefSpec& ref : *list) v.push_back(to_object(ref));
      }
  }

 private:
  const PlanValue* find(const char* name) const {
    auto found = plan_.fields.find(std::string_view(name));
    return found == plan_.fields.end() ? nullptr : &found->second;
  }
  template <class T>
  void take(const char* name, T& target) {
    // A KeepValue holds no T, so get_if returns null and the field stays as it was.
    if (const PlanValue* value = find(name))
      if (auto* typed = std::get_if<T>(value)) target = *typed;
  }
  // A target in the plan resolves through its node's `object`, which create_objects() fills in, so
  // no field may be applied before that has run.
  static ObjectRef to_object(const RefSpec& ref) { return ref.target ? ref.target->object : ref.existing; }

  const ComponentPlan& plan_;
};

// A node's object is stored before its children are visited, because each child looks up its
// parent through node.parent->object.
void create_objects(Scene& scene, PlanNode& node) {
  const ObjectRef parent = node.parent ? node.parent->object : ObjectRef{};
  node.object =
      node.is_template ? scene.create_template(node.name, parent) : scene.create_object(node.name, parent);
  Transform& transform = node.object->transform();
  transform.set_local_position(node.position);
  transform.set_local_rotation(node.rotation);
  transform.set_local_scale(node.scale);
  node.object->set_active(node.active);
  for (PlanNode* child : node.children) create_objects(scene, *child);
}

}  // namespace

// Uses up the plan: materials are moved out of it and its nodes receive their objects, so a plan
// is for one build.
void SceneBuilder::build(Scene& scene, ScenePlan& plan) {
  if (plan.fixed_delta_time) scene.clock().set_fixed_delta_time(*plan.fixed_delta_time);
  if (plan.random_seed) scene.random().reseed(*plan.random_seed);
  for (MaterialPlan& material : plan.materials)
    scene.extension<MaterialLibrary>().add(material.name, std::move(material.material));

  // All objects, templates included, exist before any component is added, so a field can refer to
  // an object that comes later in the plan.
  for (PlanNode* root : plan.template_roots) create_objects(scene, *root);
  for (PlanNode* root : plan.object_roots) create_objects(scene, *root);

  // Components in the order their objects were created (the plan's pre-order), then on_created.
  std::vector<Component*> created;
  auto add_components = [&](auto& self, PlanNode& node) -> void {
    GameObject& object = *node.object;
    for (const ComponentPlan& plan_component : node.components) {
      Component& component = object.add_component_internal(*plan_component.type);
      // The copy runs before the plan's values, so values named in the plan override copied ones.
      if (plan_component.copy_from) {
        const auto* remap = plan_component.copy_remap;
        copy_fields(const_cast<Component&>(*plan_component.copy_from), component,
                    [remap](const ObjectRef& ref) {
                      GameObject* target = ref.get();
                      if (!target) return ref;
                      // The map is keyed by the source object's index. A reference to an object
                      // that was copied too is redirected to its new counterpart; others, and
                      // empty ones, stay unchanged.
                      auto found = remap->find(target->ref().index());
                      return found != remap->end() ? found->second->object : ref;
                    });
      }
      PlanApplier applier(plan_component);
      component.visit_fields(applier);
      component.enabled_ = plan_component.enabled.value_or(true);
      created.push_back(&component);
    }
    for (PlanNode* child : node.children) self(self, *child);
  };
  for (PlanNode* root : plan.template_roots) add_components(add_components, *root);
  for (PlanNode* root : plan.object_roots) add_components(add_components, *root);
  // Runs last, so on_created() finds the plan's other components already added with their fields
  // set.
  for (Component* component : created) component->on_created();
}

}  // namespace engine
