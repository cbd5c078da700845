// Instances, references and template copies of a scene plan.
//
// Name paths ("Canvas/MainPanel/StartButton") start at the root of the tree the reference is
// written in, then at the roots of this load (world objects first, or templates first for a
// reference inside a template), then at the roots of the included file it is written in, and
// last at the roots already in the scene; each step takes the first child of that name. An "id"
// names one object of the load directly and is tried before any path.
#include "engine/scene_io/scene_links.h"

#include <sstream>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

namespace {

// "A/B" gives two parts. getline yields nothing after a final slash, so the empty last part is
// added by hand: "A/" gives "A" and "", which then asks for a child with an empty name instead of
// quietly meaning "A". Empty text gives no parts, and callers must check for that before they read
// parts[0].
std::vector<std::string> split_path(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, '/')) parts.push_back(part);
  if (!text.empty() && text.back() == '/') parts.push_back("");
  return parts;
}

// Starts at part 1 because the caller has already matched part 0 against the node itself. It does
// not back up: if the first child named "Panel" lacks the next part, a second "Panel" beside it is
// not tried and the result is null.
PlanNode* walk(PlanNode* node, const std::vector<std::string>& parts) {
  for (size_t i = 1; node && i < parts.size(); ++i) {
    PlanNode* next = nullptr;
    for (PlanNode* child : node->children)
      if (child->name == parts[i]) {
        next = child;
        break;
      }
    node = next;
  }
  return node;
}

// The same walk over live objects, with the same first-child rule, so a path means the same in the
// plan and in the scene.
GameObject* walk(GameObject* object, const std::vector<std::string>& parts) {
  for (size_t i = 1; object && i < parts.size(); ++i) {
    GameObject* next = nullptr;
    for (Transform* child : object->transform().children())
      if (child->object().name() == parts[i]) {
        next = &child->object();
        break;
      }
    object = next;
  }
  return object;
}

// A root whose name fits but whose tree lacks the rest of the path does not end the search; the
// next root of that name is tried. The cast is there because the plan is read as const while the
// result has to be a node that callers can store and change.
template <class Roots>
PlanNode* find_in(const Roots& roots, const std::vector<std::string>& parts) {
  for (const PlanNode* root : roots)
    if (root->name == parts[0])
      if (PlanNode* found = walk(const_cast<PlanNode*>(root), parts)) return found;
  return nullptr;
}

GameObject* find_existing(const std::vector<ObjectRef>& roots, const std::vector<std::string>& parts) {
  for (const ObjectRef& root : roots)
    if (root->name() == parts[0])
      if (GameObject* found = walk(root.get(), parts)) return found;
  return nullptr;
}

// At most one of the two is set; both null means nothing was found.
struct Lookup {
  PlanNode* node = nullptr;
  GameObject* existing = nullptr;
};

// With templates_only the reference's own tree, the world roots and the live world objects are
// left out. An id, or a root of an included file, can still give a world node, so expand() checks
// is_template itself.
Lookup look_up(const Scene& scene, const ScenePlan& plan, const std::string& text, const PlanNode& from,
               bool templates_only) {
  if (auto id = plan.ids.find(text); id != plan.ids.end()) return {id->second, nullptr};
  const std::vector<std::string> parts = split_path(text);
  if (parts.empty()) return {};
  // The tree the reference is written in comes first, so that a template's references to its
  // own parts never land in a world copy that happens to share its name.
  const PlanNode* own_root = &from;
  while (own_root->parent) own_root = own_root->parent;
  if (!templates_only && own_root->name == parts[0])
    if (PlanNode* found = walk(const_cast<PlanNode*>(own_root), parts)) return {found, nullptr};
  const bool objects_first = !templates_only && !from.is_template;
  if (objects_first)
    if (PlanNode* found = find_in(plan.object_roots, parts)) return {found, nullptr};
  if (PlanNode* found = find_in(plan.template_roots, parts)) return {found, nullptr};
  if (!templates_only && !objects_first)
    if (PlanNode* found = find_in(plan.object_roots, parts)) return {found, nullptr};
  // An included file's objects may sit below a parent, where the root lists above do not reach
  // them. This step lets a file refer to its own top objects by name wherever it is included.
  if (PlanNode* found = find_in(from.file->included_roots, parts)) return {found, nullptr};
  if (!templates_only)
    if (GameObject* found = find_existing(scene.root_objects(), parts)) return {nullptr, found};
  if (GameObject* found = find_existing(scene.root_templates(), parts)) return {nullptr, found};
  return {};
}

// ---- Instances ---------------------------------------------------------------------------------

class Expander {
 public:
  Expander(const Scene& scene, ScenePlan& plan) : scene_(scene), plan_(plan) {}

  // Turns an instance node into a full copy of its template's tree, but without components when
  // the template is in the plan: those follow in copy_template_components, once references are
  // resolved. For a template already in the scene, the components are planned here as copies of
  // the live ones.
  void expand(PlanNode& node) {
    InstanceSpec& instance = *node.instance;
    // A template's instances may have been expanded early, when something copied that template; a
    // second pass would add the copied children twice.
    if (instance.expanded) return;
    const Lookup found = look_up(scene_, plan_, instance.template_name, node, /*templates_only=*/true);
    if (found.node) {
      PlanNode& source = *found.node;
      if (!source.is_template)
        fail(node.file, &node, "instance of \"" + instance.template_name + "\", which is not a template");
      // An instance below its own template would have to contain itself without end.
      for (const PlanNode* p = node.parent; p; p = p->parent)
        if (p == &source)
          fail(node.file, &node, "instance of \"" + instance.template_name + "\" inside that template");
      // Catches longer circles: if A holds an instance of B and B one of A, expanding the first
      // marks B, then A, and then meets B again while it is still marked. A template that is an
      // instance of itself is caught the same way.
      if (source.expanding)
        fail(node.file, &node, "instances of \"" + instance.template_name + "\" go round in a circle");
      // The template's own instances first, so that its tree is complete before it is copied.
      source.expanding = true;
      expand_within(source);
      source.expanding = false;
      instance.template_node = &source;
      place(node, instance, source.name, source.active, source.position, source.rotation, source.scale);
      // The pairs drive the copying of components later, and the map redirects references. Both
      // include the root, so a template part that refers to its own root ends up at this node.
      instance.copies.emplace_back(&source, &node);
      instance.copy_of.emplace(&source, &node);
      std::vector<PlanNode*> children;
      for (PlanNode* child : source.children) children.push_back(&copy(*child, node, instance));
      // Copied children come before those the instance entry adds, so a path step that fits both
      // takes the template's child.
      children.insert(children.end(), node.children.begin(), node.children.end());
      node.children = std::move(children);
    } else if (found.existing && found.existing->is_template()) {
      GameObject& source = *found.existing;
      instance.template_object = source.ref();
      // Maps the object index of a live template part to its new node. The component plans keep a
      // pointer to this map while it is still being filled, so it has to stay at its address and
      // is complete only after the whole tree has been copied.
      auto& remap = plan_.remaps.emplace_back();
      const Transform& t = source.transform();
      place(node, instance, source.name(), source.active_self(), t.local_position(), t.local_rotation(),
            t.local_scale());
      take_components(node, source, remap);
      std::vector<PlanNode*> children;
      for (Transform* child : t.children()) children.push_back(&copy_existing(child->object(), node, remap));
      children.insert(children.end(), node.children.begin(), node.children.end());
      node.children = std::move(children);
    } else {
      fail(node.file, &node, "instance of unknown template \"" + instance.template_name + "\"");
    }
    instance.expanded = true;
    // Instances inside the template were added to this list first, by expand_within or by an
    // earlier call. copy_template_components needs that order, since it copies from nodes whose
    // components must be complete by then.
    plan_.expansions.push_back(&node);
  }

 private:
  void expand_within(PlanNode& node) {
    if (node.instance) expand(node);
    for (size_t i = 0; i < node.children.size(); ++i) expand_within(*node.children[i]);
  }

  // What the instance entry gives wins, one value at a time: an entry with just a position keeps
  // the template's name, rotation and scale.
  static void place(PlanNode& node, const InstanceSpec& instance, const std::string& name, bool active,
                    glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
    node.name = instance.name.value_or(name);
    node.active = instance.active.value_or(active);
    node.position = instance.position.value_or(position);
    node.rotation = instance.rotation.value_or(rotation);
    node.scale = instance.scale.value_or(scale);
  }

  // Copies carry no InstanceSpec, so they are not expanded again. Pointers to them are kept in
  // children and in the copy maps, so a node must not move when the plan grows.
  PlanNode& new_copy(PlanNode& parent) {
    PlanNode& copy = plan_.nodes.emplace_back();
    copy.is_template = parent.is_template;
    copy.is_copy = true;
    copy.parent = &parent;
    copy.file = parent.file;
    return copy;
  }

  PlanNode& copy(PlanNode& source, PlanNode& parent, InstanceSpec& instance) {
    PlanNode& node = new_copy(parent);
    node.name = source.name;
    node.active = source.active;
    node.position = source.position;
    node.rotation = source.rotation;
    node.scale = source.scale;
    instance.copies.emplace_back(&source, &node);
    instance.copy_of.emplace(&source, &node);
    for (PlanNode* child : source.children) node.children.push_back(&copy(*child, node, instance));
    return node;
  }

  static void take_components(PlanNode& node, const GameObject& source,
                              std::unordered_map<uint32_t, PlanNode*>& remap) {
    remap.emplace(source.ref().index(), &node);
    for (const auto& component : source.components()) {
      ComponentPlan plan;
      plan.type = &component->type();
      plan.enabled = component->enabled();
      // The live component is pointed at, not read, so the template object must stay alive until
      // the plan is built.
      plan.copy_from = component.get();
      plan.copy_remap = &remap;
      node.components.push_back(std::move(plan));
    }
  }

  PlanNode& copy_existing(const GameObject& source, PlanNode& parent,
                          std::unordered_map<uint32_t, PlanNode*>& remap) {
    PlanNode& node = new_copy(parent);
    const Transform& t = source.transform();
    node.name = source.name();
    node.active = source.active_self();
    node.position = t.local_position();
    node.rotation = t.local_rotation();
    node.scale = t.local_scale();
    take_components(node, source, remap);
    for (Transform* child : t.children())
      node.children.push_back(&copy_existing(child->object(), node, remap));
    return node;
  }

  const Scene& scene_;
  ScenePlan& plan_;
};

// ---- References --------------------------------------------------------------------------------

void resolve(const Scene& scene, const ScenePlan& plan, const PlanNode& node, ComponentPlan& component) {
  for (auto& field_entry : component.fields) {
    // The pair's parts are named, not bound: a lambda may not capture a structured binding in
    // every compiler this code is built with.
    const std::string& field = field_entry.first;
    PlanValue& value = field_entry.second;
    auto resolve_one = [&](RefSpec& ref) {
      // Empty text is a reference to no object: it is left without a target and is no error.
      if (ref.text.empty()) return;
      const Lookup found = look_up(scene, plan, ref.text, node, false);
      if (!found.node && !found.existing)
        fail(node.file, &node,
             "component \"" + component.type->name + "\" field \"" + field + "\": reference to nothing: \"" +
                 ref.text + "\"");
      ref.target = found.node;
      if (found.existing) ref.existing = found.existing->ref();
    };
    if (auto* ref = std::get_if<RefSpec>(&value)) resolve_one(*ref);
    if (auto* list = std::get_if<RefList>(&value))
      for (RefSpec& ref : *list) resolve_one(ref);
  }
}

// Redirects references that point into the copied tree. If a template's Door refers to its Handle,
// the copied Door gets the copied Handle; a target outside the template is not in the map and
// stays shared between the copies.
void remap(ComponentPlan& component, const std::unordered_map<const PlanNode*, PlanNode*>& copy_of) {
  auto remap_one = [&](RefSpec& ref) {
    if (!ref.target) return;
    if (auto found = copy_of.find(ref.target); found != copy_of.end()) ref.target = found->second;
  };
  for (auto& [field, value] : component.fields) {
    if (auto* ref = std::get_if<RefSpec>(&value)) remap_one(*ref);
    if (auto* list = std::get_if<RefList>(&value))
      for (RefSpec& ref : *list) remap_one(ref);
  }
}

// The instance's component entries change the copy's components of the same type (the first
// one for the first entry of a type, the second for the second, ...); others are added.
void apply_overrides(PlanNode& node, std::vector<ComponentPlan>& overrides) {
  std::unordered_map<const ComponentType*, size_t> used;
  for (ComponentPlan& override_plan : overrides) {
    // Counts how many entries of this type came before. For the second entry skip is 1: the first
    // component of the type brings it down to 0 and the second one is taken. If the template has
    // just one, nothing matches and the entry is added as a new component.
    size_t skip = used[override_plan.type]++;
    ComponentPlan* target = nullptr;
    for (ComponentPlan& existing : node.components)
      if (existing.type == override_plan.type && skip-- == 0) {
        target = &existing;
        break;
      }
    if (!target) {
      node.components.push_back(override_plan);
      continue;
    }
    // An entry that leaves out "enabled", or a field, keeps what the template has there.
    if (override_plan.enabled) target->enabled = override_plan.enabled;
    for (auto& [field, value] : override_plan.fields) target->fields.insert_or_assign(field, value);
  }
}

}  // namespace

void expand_instances(const Scene& scene, ScenePlan& plan) {
  Expander expander(scene, plan);
  const size_t count = plan.nodes.size();  // copies made below are complete already
  // Goes by index because expanding appends to the same container.
  for (size_t i = 0; i < count; ++i)
    if (plan.nodes[i].instance) expander.expand(plan.nodes[i]);
}

void resolve_references(const Scene& scene, ScenePlan& plan) {
  for (PlanNode& node : plan.nodes) {
    // A copy gets its references from its source, already resolved, so each reference is looked up
    // once, from the place where it was written.
    if (node.is_copy) continue;
    for (ComponentPlan& component : node.components) resolve(scene, plan, node, component);
    if (node.instance)
      for (ComponentPlan& component : node.instance->component_overrides)
        resolve(scene, plan, node, component);
  }
}

void copy_template_components(ScenePlan& plan) {
  for (PlanNode* node : plan.expansions) {
    InstanceSpec& instance = *node->instance;
    for (auto& [source, copy] : instance.copies) {
      // Taken by value, so that redirecting the copy's references leaves the template's own
      // untouched.
      copy->components = source->components;
      for (ComponentPlan& component : copy->components) remap(component, instance.copy_of);
    }
    // Overrides go on after the redirecting, so their references keep the targets found from the
    // instance's own place. If this node is part of a template, a later expansion copies the
    // overridden result.
    apply_overrides(*node, instance.component_overrides);
  }
}

}  // namespace engine
