// Field schemas by visiting a prototype component, and JSON-to-field conversion.
#include "engine/scene_io/field_schema.h"

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/component_registry.h"

namespace engine {

namespace {

// Works out which fields a component type declares and turns JSON values into typed plan values
// for them. schema_of() creates a throwaway component and lets it visit this recorder, whose
// overloads ignore the field's value and store its name with the kind that its C++ type selects.
// convert_value() takes such a kind and a JSON value, checks that they fit and builds the
// PlanValue. A value that does not fit becomes an Error worded by expected_text() and
// describe_json().
class SchemaRecorder : public FieldVisitor {
 public:
  explicit SchemaRecorder(FieldSchema& schema) : schema_(schema) {}
  void field(const char* name, bool&) override { add(name, FieldKind::boolean); }
  void field(const char* name, int32_t&) override { add(name, FieldKind::integer); }
  void field(const char* name, float&) override { add(name, FieldKind::number); }
  void field(const char* name, std::string&) override { add(name, FieldKind::string); }
  void field(const char* name, std::optional<std::string>&) override {
    add(name, FieldKind::optional_string);
  }
  void field(const char* name, glm::vec2&) override { add(name, FieldKind::vec2); }
  void field(const char* name, glm::vec3&) override { add(name, FieldKind::vec3); }
  void field(const char* name, glm::vec4&) override { add(name, FieldKind::vec4); }
  void field(const char* name, ObjectRef&) override { add(name, FieldKind::ref); }
  void field(const char* name, std::vector<ObjectRef>&) override { add(name, FieldKind::ref_list); }
  void field(const char* name, TextureRef&) override { add(name, FieldKind::texture); }

 private:
  // emplace keeps the first entry, so if a component visits the same name twice, the first kind
  // stands.
  void add(const char* name, FieldKind kind) { schema_.fields.emplace(name, kind); }
  FieldSchema& schema_;
};

const char* expected_text(FieldKind kind) {
  switch (kind) {
    case FieldKind::boolean:
      return "true or false";
    case FieldKind::integer:
      return "a whole number";
    case FieldKind::number:
      return "a number";
    case FieldKind::string:
      return "a string";
    case FieldKind::optional_string:
      return "a string or null";
    case FieldKind::vec2:
      return "an array of 2 numbers";
    case FieldKind::vec3:
      return "an array of 3 numbers";
    case FieldKind::vec4:
      return "an array of 4 numbers";
    case FieldKind::ref:
      return "{\"ref\": \"<id or path>\"} or null";
    case FieldKind::ref_list:
      return "an array of {\"ref\": \"<id or path>\"}";
    case FieldKind::texture:
      return "a texture name (string) or null";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "";
}

// Writes N consecutive floats from `out`; callers pass the address of a vector's x and rely on glm
// keeping the components side by side. The length must match exactly, so [1, 2] does not fit a
// vec3. A failure can leave `out` partly written: [1, "a"] sets the first float and then returns
// false, so the result must be dropped.
template <int N>
bool read_numbers(const nlohmann::json& value, float* out) {
  if (!value.is_array() || value.size() != N) return false;
  for (int i = 0; i < N; ++i) {
    if (!value[i].is_number()) return false;
    out[i] = value[i].get<float>();
  }
  return true;
}

// Two results look alike but differ: null gives a present, default RefSpec, meaning a reference to
// nothing, while an empty optional means the JSON is malformed.
std::optional<RefSpec> read_ref(const nlohmann::json& value) {
  if (value.is_null()) return RefSpec{};
  // "ref" must be the only key, so an object with an extra key is refused. contains() has to come
  // before the lookup, because operator[] on a const JSON object requires the key to exist.
  if (!value.is_object() || value.size() != 1 || !value.contains("ref") || !value["ref"].is_string())
    return {};
  RefSpec ref;
  ref.text = value["ref"].get<std::string>();
  if (ref.text.empty()) return {};
  return ref;
}

}  // namespace

const FieldSchema& schema_of(const ComponentType& type) {
  static std::unordered_map<const ComponentType*, FieldSchema> cache;
  auto found = cache.find(&type);
  if (found != cache.end()) return found->second;
  // The entry is filled in place and returned by reference. That reference stays valid when later
  // types are added, because an unordered_map does not move its elements when it rehashes.
  FieldSchema& schema = cache[&type];
  std::unique_ptr<Component> prototype = type.create();
  SchemaRecorder recorder(schema);
  prototype->visit_fields(recorder);
  return schema;
}

std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "the number " + value.dump();
    case nlohmann::json::value_t::string:
      // dump() keeps the quotes and escapes, so the text 12 is reported as the string "12" and
      // cannot be mistaken for the number.
      return "the string " + value.dump();
    case nlohmann::json::value_t::array:
      return "an array of " + std::to_string(value.size());
    case nlohmann::json::value_t::object:
      return "an object";
    default:
      return "a value of an unsupported kind";
  }
}

// Null depends on the kind. For plain values and vectors it gives KeepValue, which leaves the
// component's own value in place; for optional strings, references, reference lists and textures
// it is a real value that empties the field.
Result<PlanValue> convert_value(FieldKind kind, const nlohmann::json& value) {
  auto mismatch = [&]() -> Result<PlanValue> {
    return Error{std::string("expected ") + expected_text(kind) + ", got " + describe_json(value)};
  };
  switch (kind) {
    case FieldKind::boolean:
      if (value.is_null()) return PlanValue{KeepValue{}};
      if (!value.is_boolean()) return mismatch();
      return PlanValue{value.get<bool>()};
    case FieldKind::integer: {
      if (value.is_null()) return PlanValue{KeepValue{}};
      if (!value.is_number()) return mismatch();
      const double number = value.get<double>();
      // Judged by value, not by JSON spelling: 3.0 is accepted as 3, while 3.5 and 2147483648 are
      // refused. The range check also has to precede the cast below, which is undefined for a
      // double that does not fit.
      if (std::floor(number) != number || number < std::numeric_limits<int32_t>::min() ||
          number > std::numeric_limits<int32_t>::max())
        return mismatch();
      return PlanValue{static_cast<int32_t>(number)};
    }
    case FieldKind::number:
      if (value.is_null()) return PlanValue{KeepValue{}};
      if (!value.is_number()) return mismatch();
      return PlanValue{value.get<float>()};
    case FieldKind::string:
      if (value.is_null()) return PlanValue{KeepValue{}};
      if (!value.is_string()) return mismatch();
      return PlanValue{value.get<std::string>()};
    case FieldKind::optional_string:
      if (value.is_null()) return PlanValue{std::optional<std::string>{}};
      if (!value.is_string()) return mismatch();
      return PlanValue{std::optional<std::string>{value.get<std::string>()}};
    case FieldKind::vec2: {
      if (value.is_null()) return PlanValue{KeepValue{}};
      glm::vec2 v;
      if (!read_numbers<2>(value, &v.x)) return mismatch();
      return PlanValue{v};
    }
    case FieldKind::vec3: {
      if (value.is_null()) return PlanValue{KeepValue{}};
      glm::vec3 v;
      if (!read_numbers<3>(value, &v.x)) return mismatch();
      return PlanValue{v};
    }
    case FieldKind::vec4: {
      if (value.is_null()) return PlanValue{KeepValue{}};
      glm::vec4 v;
      if (!read_numbers<4>(value, &v.x)) return mismatch();
      return PlanValue{v};
    }
    case FieldKind::ref: {
      auto ref = read_ref(value);
      if (!ref) return mismatch();
      return PlanValue{*ref};
    }
    case FieldKind::ref_list: {
      if (value.is_null()) return PlanValue{RefList{}};
      if (!value.is_array()) return mismatch();
      RefList list;
      // A null item is accepted and becomes an empty entry, so later items keep their positions.
      // Each accepted item is appended at once, which makes list.size() the index of the item
      // being read: if the third is bad, the message says index 2.
      for (const auto& item : value) {
        auto ref = read_ref(item);
        if (!ref)
          return Error{std::string("expected ") + expected_text(kind) + ", got " + describe_json(item) +
                       " at index " + std::to_string(list.size())};
        list.push_back(*ref);
      }
      return PlanValue{std::move(list)};
    }
    case FieldKind::texture:
      if (value.is_null()) return PlanValue{TextureRef{}};
      if (!value.is_string()) return mismatch();
      return PlanValue{TextureRef{value.get<std::string>()}};
  }
  return mismatch();
}

}  // namespace engine
