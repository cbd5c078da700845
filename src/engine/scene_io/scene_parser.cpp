// The scene-file grammar: sections, object / include / instance entries, components and fields.
#include "engine/scene_io/scene_parser.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/component_registry.h"
#include "engine/math/rotation.h"
#include "engine/scene_io/field_schema.h"

namespace engine {

namespace {

using nlohmann::json;

const std::vector<std::string> kDocumentKeys = {"settings", "materials", "templates", "objects"};
// What an include entry may carry besides "include". "components" and "children" are missing, so
// an include can place an object but not change its contents.
const std::vector<std::string> kPlacementKeys = {"name", "active", "position", "rotation", "scale", "id"};
const std::vector<std::string> kObjectKeys = {"name",  "active", "position",   "rotation",
                                              "scale", "id",     "components", "children"};
const std::vector<std::string> kInstanceKeys = {"instance", "name", "active",     "position", "rotation",
                                                "scale",    "id",   "components", "children"};

bool one_of(const std::string& key, const std::vector<std::string>& keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The entry must already be known to be an object, since other JSON values have no keys. The JSON
// library keeps keys sorted, so with several unknown keys the alphabetically first is reported,
// whatever their order in the file.
void check_keys(const json& entry, const std::vector<std::string>& allowed, const SourceFile* file,
                const PlanNode* node, const char* what) {
  for (auto it = entry.begin(); it != entry.end(); ++it)
    if (!one_of(it.key(), allowed))
      fail(file, node, std::string("unknown key \"") + it.key() + "\" in " + what);
}

// convert_value accepts null as "keep the value", which makes sense for a component field but not
// for a placement, so null is refused here. fail throws, so the last line is not reached with an
// error or a null.
glm::vec3 read_vec3(const json& value, const SourceFile* file, const PlanNode* node, const char* key) {
  auto converted = convert_value(FieldKind::vec3, value);
  if (!converted || std::holds_alternative<KeepValue>(*converted))
    fail(file, node,
         std::string("field \"") + key +
             "\": " + (converted ? "null is not allowed" : converted.error().message));
  return std::get<glm::vec3>(*converted);
}

bool read_bool(const json& value, const SourceFile* file, const PlanNode* node, const char* key) {
  if (!value.is_boolean())
    fail(file, node,
         std::string("field \"") + key + "\": expected true or false, got " + describe_json(value));
  return value.get<bool>();
}

std::string read_string(const json& value, const SourceFile* file, const PlanNode* node, const char* key) {
  if (!value.is_string())
    fail(file, node, std::string("field \"") + key + "\": expected a string, got " + describe_json(value));
  return value.get<std::string>();
}

// The placement keys of an entry, read and checked in a fixed order; absent keys stay empty.
struct Placement {
  std::optional<bool> active;
  std::optional<glm::vec3> position;
  std::optional<glm::quat> rotation;  // written as Euler degrees
  std::optional<glm::vec3> scale;
};

// The fixed order makes the first error the same however the file orders its keys: a bad position
// is reported before a bad scale. Each key is tested with contains first, because indexing a const
// JSON object with a missing key is undefined.
Placement read_placement(const json& entry, const SourceFile* file, const PlanNode* node) {
  Placement placement;
  if (entry.contains("active")) placement.active = read_bool(entry["active"], file, node, "active");
  if (entry.contains("position")) placement.position = read_vec3(entry["position"], file, node, "position");
  if (entry.contains("rotation"))
    placement.rotation = quat_from_euler(read_vec3(entry["rotation"], file, node, "rotation"));
  if (entry.contains("scale")) placement.scale = read_vec3(entry["scale"], file, node, "scale");
  return placement;
}

// A plain object takes the placement as its own values; an instance keeps it as overrides of
// its template's.
void apply_placement(const Placement& placement, PlanNode& node) {
  // node.instance decides where the values go, so it must be set before this call. Writing to the
  // node's own position would be lost for an instance, since expansion fills that in from the
  // template and these overrides.
  if (InstanceSpec* instance = node.instance.get()) {
    if (placement.active) instance->active = placement.active;
    if (placement.position) instance->position = placement.position;
    if (placement.rotation) instance->rotation = placement.rotation;
    if (placement.scale) instance->scale = placement.scale;
    return;
  }
  // Absent keys change nothing, so a second call can lay an include entry's placement over the one
  // the included object gave itself.
  if (placement.active) node.active = *placement.active;
  if (placement.position) node.position = *placement.position;
  if (placement.rotation) node.rotation = *placement.rotation;
  if (placement.scale) node.scale = *placement.scale;
}

}  // namespace

// ---- Document ----------------------------------------------------------------------------------

void SceneParser::parse_document(const json& document, const std::string& file_name,
                                 const std::filesystem::path& directory) {
  // Added before anything is checked, so that errors can name the file. Nodes keep a pointer to
  // it, so entries of plan_.files must not move when included files are added.
  SourceFile& file = plan_.files.emplace_back();
  file.name = file_name;
  file.directory = directory;
  if (!document.is_object())
    fail(&file, nullptr, "a scene file must hold a JSON object, got " + describe_json(document));
  check_keys(document, kDocumentKeys, &file, nullptr, "the scene file");
  if (document.contains("settings")) parse_settings(document["settings"], &file);
  if (document.contains("materials")) parse_materials(document["materials"], &file);
  // Sections are read in this order, whatever their order in the file. Templates do not have to be
  // known before the objects that use them, because instance names are looked up after the whole
  // document has been parsed.
  if (document.contains("templates")) parse_entries(document["templates"], &file, nullptr, true, "templates");
  if (document.contains("objects")) parse_entries(document["objects"], &file, nullptr, false, "objects");
}

void SceneParser::parse_settings(const json& settings, const SourceFile* file) {
  // Settings belong to no node, so the section name stands where the object's path would be. It
  // throws, and the checks below count on that.
  auto bad = [&](const std::string& message) {
    throw LoadFailure(SceneLoadError{file->name, "settings", message});
  };
  if (!settings.is_object()) bad("expected an object, got " + describe_json(settings));
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    const json& value = it.value();
    if (it.key() == "fixed_delta_time") {
      // The type test comes first, since get<double> on a string would throw a JSON error instead
      // of this message. 0.02 and 1 pass; 0, -0.02 and 1.5 are refused.
      if (!value.is_number() || value.get<double>() <= 0.0 || value.get<double>() > 1.0)
        bad("field \"fixed_delta_time\": expected a number of seconds above 0 and at most 1, got " +
            describe_json(value));
      plan_.fixed_delta_time = value.get<float>();
    } else if (it.key() == "random_seed") {
      // Parsed text gives unsigned numbers for 0 and up, but a document built in code may hold a
      // signed 5, which is accepted too. The sign is tested for signed values only, as a large
      // unsigned seed read as int64_t could look negative. 7.0 is refused because it is a
      // floating-point number.
      if (!value.is_number_integer() ||
          (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0))
        bad("field \"random_seed\": expected a whole number of at least 0, got " + describe_json(value));
      plan_.random_seed = value.get<uint64_t>();
    } else {
      bad("unknown key \"" + it.key() + "\" in settings");
    }
  }
}

void SceneParser::parse_materials(const json& materials, const SourceFile* file) {
  // A list merges several sets: inline ones and {"include": "file.json"} of files whose own
  // "materials" section holds a set (shared by the game's scene and its template files).
  if (materials.is_array()) {
    // Items are read in list order and their materials appended to the plan in that order. An item
    // may itself be a list, since it goes through this same function.
    for (const json& item : materials) {
      // The object must have "include" as its one key. With a second key beside it the item is an
      // ordinary set, in which "include" would be the name of a material. Outside a list the short
      // form does not exist.
      if (item.is_object() && item.size() == 1 && item.contains("include")) {
        parse_material_include(item["include"], file);
      } else {
        parse_materials(item, file);
      }
    }
    return;
  }
  if (!materials.is_object())
    throw LoadFailure(SceneLoadError{file->name, "materials",
                                     "expected an object or a list, got " + describe_json(materials)});
  for (auto it = materials.begin(); it != materials.end(); ++it) {
    // Used as the error path, so a bad color is reported under "materials/" and the material's
    // name.
    const std::string path = "materials/" + it.key();
    auto bad = [&](const std::string& message) {
      throw LoadFailure(SceneLoadError{file->name, path, message});
    };
    const json& entry = it.value();
    if (!entry.is_object()) bad("expected an object, got " + describe_json(entry));
    // Starts from the default material, so keys the entry leaves out keep their defaults.
    MaterialPlan material{it.key(), {}};
    for (auto field = entry.begin(); field != entry.end(); ++field) {
      const json& value = field.value();
      if (field.key() == "color") {
        auto color = convert_value(FieldKind::vec4, value);
        // Null would mean "keep the value", but a new material has no earlier value to keep.
        if (!color || std::holds_alternative<KeepValue>(*color))
          bad("field \"color\": " + (color ? std::string("null is not allowed") : color.error().message));
        material.material.color = std::get<glm::vec4>(*color);
      } else if (field.key() == "shader") {
        if (!value.is_string() || !is_known_shader(value.get<std::string>()))
          bad("field \"shader\": expected \"lit\", \"unlit\" or \"water\", got " + describe_json(value));
        material.material.shader = value.get<std::string>();
      } else if (field.key() == "textures") {
        if (!value.is_object()) bad("field \"textures\": expected an object, got " + describe_json(value));
        for (auto texture = value.begin(); texture != value.end(); ++texture) {
          if (!texture.value().is_string())
            bad("field \"textures\": \"" + texture.key() + "\": expected a texture name, got " +
                describe_json(texture.value()));
          // Only the texture's name is stored at this point; whether such a texture exists is not
          // checked here.
          material.material.set_texture(texture.key(), TextureRef{texture.value().get<std::string>()});
        }
      } else {
        bad("unknown key \"" + field.key() + "\" in a material");
      }
    }
    plan_.materials.push_back(std::move(material));
  }
}

// ---- Object entries ----------------------------------------------------------------------------

SceneParser::Included SceneParser::read_include(const std::string& name, const SourceFile* file,
                                                const std::function<void(const std::string&)>& refuse) {
  // Opens and parses a file named relative to the including one. Problems with the include itself
  // go through refuse, which must throw, because the code runs on after it; bad JSON is reported
  // against the included file instead. The caller puts the identity on include_stack_ while it
  // reads the contents.
  Included result;
  const std::filesystem::path path = (file->directory / name).lexically_normal();
  std::error_code ignored;
  // The canonical form makes different spellings of one file compare equal, such as "a/../b.json"
  // and "b.json", or a link and its target. The error code can be dropped, since a missing file is
  // reported when it is opened below.
  result.identity = std::filesystem::weakly_canonical(path, ignored);
  // The stack holds the includes being read right now, not those already finished. Two entries
  // side by side may therefore include the same file, while a file that leads back to itself is
  // refused before it recurses without end.
  if (std::find(include_stack_.begin(), include_stack_.end(), result.identity) != include_stack_.end())
    refuse("include \"" + name + "\": the file includes itself");
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse("include \"" + name + "\": cannot open " + path.string());
  std::stringstream text;
  text << in.rdbuf();

  // Each inclusion gets an entry of its own, even for the same file, so the objects of two
  // inclusions are kept apart when names are looked up from inside them.
  SourceFile& included = plan_.files.emplace_back();
  included.name = path.string();
  included.directory = path.parent_path();
  try {
    result.document = json::parse(text.str(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {  // bad syntax, or a number out of range
    throw LoadFailure(SceneLoadError{included.name, "", std::string("bad JSON: ") + e.what()});
  }
  result.file = &included;
  return result;
}

// Errors in the entry are reported against the including file, errors in the contents against the
// included one.
void SceneParser::parse_material_include(const json& name, const SourceFile* file) {
  if (!name.is_string() || name.get<std::string>().empty())
    throw LoadFailure(SceneLoadError{file->name, "materials",
                                     "field \"include\": expected a file name, got " + describe_json(name)});
  auto included = read_include(name.get<std::string>(), file, [&](const std::string& message) {
    throw LoadFailure(SceneLoadError{file->name, "materials", message});
  });
  const json& document = included.document;
  // Only the "materials" section is used. Others in the file are neither read nor checked, so a
  // complete scene file can serve as a source of materials.
  if (!document.is_object() || !document.contains("materials"))
    throw LoadFailure(SceneLoadError{included.file->name, "",
                                     "a materials file must hold an object with a \"materials\" section"});
  include_stack_.push_back(included.identity);
  parse_materials(document["materials"], included.file);
  // Skipped when something above throws, which does no harm: the parser lives for a single load
  // and goes away with the failure.
  include_stack_.pop_back();
}

void SceneParser::parse_entries(const json& list, const SourceFile* file, PlanNode* parent, bool is_template,
                                const char* where) {
  if (!list.is_array()) {
    // Inside an object the path names that object; at the top there is none yet, so the section
    // name takes its place.
    const std::string path = parent ? plan_path(parent) : std::string(where);
    throw LoadFailure(SceneLoadError{
        file->name, path, std::string("\"") + where + "\" must be an array, got " + describe_json(list)});
  }
  for (const json& entry : list) parse_entry(entry, file, parent, is_template);
}

// Links the new node to its parent, or to the template or world roots when it has none. Other
// parts of the plan keep its address, so nodes must stay where they are as more are added.
PlanNode& SceneParser::new_node(const SourceFile* file, PlanNode* parent, bool is_template) {
  PlanNode& node = plan_.nodes.emplace_back();
  node.file = file;
  node.is_template = is_template;
  node.parent = parent;
  if (parent)
    parent->children.push_back(&node);
  else
    (is_template ? plan_.template_roots : plan_.object_roots).push_back(&node);
  return node;
}

void SceneParser::parse_entry(const json& entry, const SourceFile* file, PlanNode* parent, bool is_template) {
  if (!entry.is_object())
    fail(file, parent, "an object entry must be a JSON object, got " + describe_json(entry));
  // Tested before a node is made, because an include entry adds no object of its own: the file's
  // objects take its place among the siblings. An entry with both "include" and "instance" ends up
  // here and is refused for the unknown key "instance".
  if (entry.contains("include")) return parse_include(entry, file, parent, is_template);
  PlanNode& node = new_node(file, parent, is_template);
  if (entry.contains("instance"))
    parse_instance(entry, node);
  else
    parse_object(entry, node);
}

void SceneParser::assign_id(const json& value, PlanNode& node) {
  node.id = read_string(value, node.file, &node, "id");
  if (node.id.empty()) fail(node.file, &node, "field \"id\": an id may not be empty");
  // Ids are shared by the whole load, across included files and across templates and world
  // objects. Copies made from a template get no id, so the id of a template part keeps naming the
  // original.
  auto [it, added] = plan_.ids.emplace(node.id, &node);
  if (!added)
    fail(node.file, &node, "duplicate id \"" + node.id + "\" (also used by " + plan_path(it->second) + ")");
}

// An error in the name itself is reported at the parent, since this node has no name to show yet.
void SceneParser::parse_object(const json& entry, PlanNode& node) {
  // The name first, so that every later error names the object.
  if (entry.contains("name")) node.name = read_string(entry["name"], node.file, node.parent, "name");
  check_keys(entry, kObjectKeys, node.file, &node, "an object");
  apply_placement(read_placement(entry, node.file, &node), node);
  parse_contents(entry, node, node.components);
}

void SceneParser::parse_instance(const json& entry, PlanNode& node) {
  auto owned = std::make_unique<InstanceSpec>();
  InstanceSpec& instance = *owned;
  // Must be in place before apply_placement, which tells an instance from a plain object by it.
  // The reference taken above stays valid, because moving the unique_ptr does not move the spec.
  node.instance = std::move(owned);
  instance.template_name = read_string(entry["instance"], node.file, node.parent, "instance");
  node.name = instance.template_name;  // until the copy is made, errors name it by its template
  if (entry.contains("name")) {
    instance.name = read_string(entry["name"], node.file, node.parent, "name");
    node.name = *instance.name;
  }
  check_keys(entry, kInstanceKeys, node.file, &node, "an instance");
  apply_placement(read_placement(entry, node.file, &node), node);
  // The components go into the overrides, not into the node: its own list is filled from the
  // template later. Children do go straight to the node and end up behind the copied ones.
  parse_contents(entry, node, instance.component_overrides);
}

// Shared by plain objects and instances; the caller chooses which list the components go to.
// References in them are kept as text for now, since the objects they name may come later in the
// file.
void SceneParser::parse_contents(const json& entry, PlanNode& node, std::vector<ComponentPlan>& components) {
  if (entry.contains("id")) assign_id(entry["id"], node);
  if (entry.contains("components")) {
    const json& list = entry["components"];
    if (!list.is_array())
      fail(node.file, &node, "field \"components\": expected an array, got " + describe_json(list));
    for (size_t i = 0; i < list.size(); ++i) components.push_back(parse_component(list[i], node, i));
  }
  // Children take over the template flag, so a tree is a template as a whole or not at all.
  if (entry.contains("children"))
    parse_entries(entry["children"], node.file, &node, node.is_template, "children");
}

void SceneParser::parse_include(const json& entry, const SourceFile* file, PlanNode* parent,
                                bool is_template) {
  // No node exists for the entry yet, so these errors name the parent and the including file.
  if (!entry["include"].is_string() || entry["include"].get<std::string>().empty())
    fail(file, parent, "field \"include\": expected a file name, got " + describe_json(entry["include"]));
  const std::string name = entry["include"].get<std::string>();
  for (auto it = entry.begin(); it != entry.end(); ++it)
    if (it.key() != "include" && !one_of(it.key(), kPlacementKeys))
      fail(file, parent, "include \"" + name + "\": unknown key \"" + it.key() + "\"");

  auto read = read_include(name, file, [&](const std::string& message) { fail(file, parent, message); });
  SourceFile& included = *read.file;
  const json& document = read.document;
  const std::filesystem::path& identity = read.identity;
  // The "include" key itself counts as one, so anything above 1 means a name, placement or id was
  // given.
  const bool has_overrides = entry.size() > 1;
  if (document.is_array() && has_overrides)
    fail(file, parent, "include \"" + name + "\": a file with several objects takes no name or placement");
  if (!document.is_array() && !document.is_object())
    throw LoadFailure(
        SceneLoadError{included.name, "", "an included file must hold an object entry or an array of them"});

  include_stack_.push_back(identity);
  // A single object is wrapped in a list so that both forms take the same path below. An array
  // inside an array is not unpacked; parse_entry refuses it as not being an object.
  const json entries = document.is_array() ? document : json::array({document});
  std::vector<PlanNode*>& siblings =
      parent ? parent->children : (is_template ? plan_.template_roots : plan_.object_roots);
  // Remembers where the file's objects start. With 2 siblings before and 3 objects in the file,
  // the new ones are at 2, 3 and 4, and these become the included file's roots. Objects from an
  // include inside that file are counted too, as they land in the same list.
  const size_t before = siblings.size();
  for (const json& item : entries) parse_entry(item, &included, parent, is_template);
  include_stack_.pop_back();
  for (size_t i = before; i < siblings.size(); ++i) included.included_roots.push_back(siblings[i]);

  if (has_overrides) {
    // Placement of the included object as this entry places it.
    PlanNode& root = *siblings[before];
    // An instance's node name is overwritten when it is expanded, so the new name has to be stored
    // in its spec as well, or the template's name would come back.
    const bool is_instance = root.instance != nullptr;
    if (entry.contains("name")) {
      root.name = read_string(entry["name"], file, parent, "name");
      if (is_instance) root.instance->name = root.name;
    }
    // Runs after the object was parsed, so the including entry wins where both give a value, and
    // values it leaves out stay as the file has them.
    apply_placement(read_placement(entry, file, &root), root);
    if (entry.contains("id")) {
      // The object answers to one id. If the file says "door" and this entry "front_door", "door"
      // is removed and becomes free for another object.
      if (!root.id.empty()) plan_.ids.erase(root.id);
      assign_id(entry["id"], root);
    }
  }
}

// ---- Components --------------------------------------------------------------------------------

ComponentPlan SceneParser::parse_component(const json& entry, const PlanNode& node, size_t index) {
  // Until the type is known, errors can point at the component only by its place in the list,
  // counted from 0.
  const std::string where = "component " + std::to_string(index);
  if (!entry.is_object()) fail(node.file, &node, where + ": expected an object, got " + describe_json(entry));
  if (!entry.contains("type") || !entry["type"].is_string())
    fail(node.file, &node, where + ": needs \"type\" with the component's name");
  const std::string type_name = entry["type"].get<std::string>();
  const ComponentType* type = ComponentRegistry::instance().find(type_name);
  if (!type) fail(node.file, &node, "unknown component type \"" + type_name + "\"");

  ComponentPlan plan;
  plan.type = type;
  // The type's declared fields decide which keys are allowed and how each value is converted, so a
  // misspelled field is an error here and not silently ignored.
  const FieldSchema& schema = schema_of(*type);
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type") continue;
    const std::string prefix = "component \"" + type_name + "\" field \"" + key + "\": ";
    if (key == "enabled") {
      if (!it.value().is_boolean())
        fail(node.file, &node, prefix + "expected true or false, got " + describe_json(it.value()));
      // Stored only when the entry has it, so an override can tell "not mentioned" from "set to
      // true".
      plan.enabled = it.value().get<bool>();
      continue;
    }
    auto field = schema.fields.find(key);
    if (field == schema.fields.end())
      fail(node.file, &node, "component \"" + type_name + "\": unknown field \"" + key + "\"");
    // A reference passes this check by its form alone; whether it names an object is found out in
    // resolve_references.
    auto value = convert_value(field->second, it.value());
    if (!value) fail(node.file, &node, prefix + value.error().message);
    plan.fields.emplace(key, std::move(*value));
  }
  return plan;
}

}  // namespace engine
