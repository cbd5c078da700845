// Public fields of components are declared once, in one visit_fields() per component type.
// Scene loading, template copies and the debug inspector all walk the fields through this
// interface, so a field added to a component is loadable, copyable and visible at once.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object_ref.h"

namespace engine {

// A texture named by its source: a file path under assets/ or a generated texture such as
// "generated:skin3". The renderer resolves and caches it.
struct TextureRef {
  std::string name;
  bool empty() const { return name.empty(); }
  friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

// Colours are RGBA in 0..1.
using Color = glm::vec4;

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void field(const char* name, bool& value) = 0;
  virtual void field(const char* name, int32_t& value) = 0;
  virtual void field(const char* name, float& value) = 0;
  virtual void field(const char* name, std::string& value) = 0;
  virtual void field(const char* name, std::optional<std::string>& value) = 0;
  virtual void field(const char* name, glm::vec2& value) = 0;
  virtual void field(const char* name, glm::vec3& value) = 0;
  virtual void field(const char* name, glm::vec4& value) = 0;
  virtual void field(const char* name, ObjectRef& value) = 0;
  virtual void field(const char* name, std::vector<ObjectRef>& value) = 0;
  virtual void field(const char* name, TextureRef& value) = 0;
};

// A visitor that treats every field type alike: each field goes to one member template
// `visit(name, value)` of Derived (accessible to this class); an overload of `visit` for a
// particular type takes precedence over the template.
template <class Derived>
class UniformFieldVisitor : public FieldVisitor {
 public:
  void field(const char* name, bool& value) override { self().visit(name, value); }
  void field(const char* name, int32_t& value) override { self().visit(name, value); }
  void field(const char* name, float& value) override { self().visit(name, value); }
  void field(const char* name, std::string& value) override { self().visit(name, value); }
  void field(const char* name, std::optional<std::string>& value) override { self().visit(name, value); }
  void field(const char* name, glm::vec2& value) override { self().visit(name, value); }
  void field(const char* name, glm::vec3& value) override { self().visit(name, value); }
  void field(const char* name, glm::vec4& value) override { self().visit(name, value); }
  void field(const char* name, ObjectRef& value) override { self().visit(name, value); }
  void field(const char* name, std::vector<ObjectRef>& value) override { self().visit(name, value); }
  void field(const char* name, TextureRef& value) override { self().visit(name, value); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace engine
