// The declared fields of each component type (names and value types, from one visit of a fresh
// component) and the conversion of a JSON value into a field's type, with a clear complaint
// when the value does not fit.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/result.h"
#include "engine/scene_io/scene_plan.h"

namespace engine {

enum class FieldKind {
  boolean,
  integer,
  number,
  string,
  optional_string,
  vec2,
  vec3,
  vec4,
  ref,
  ref_list,
  texture
};

struct FieldSchema {
  std::map<std::string, FieldKind, std::less<>> fields;
};

// Cached per type: component types are registered once and live for the process.
const FieldSchema& schema_of(const ComponentType& type);

// The value converted to `kind`, or an error saying what was expected and what was found.
Result<PlanValue> convert_value(FieldKind kind, const nlohmann::json& value);

// "a number", "an array of 3 numbers", ... for messages.
std::string describe_json(const nlohmann::json& value);

}  // namespace engine
