// Two passes: a visitor records the source's values in declaration order, a second one hands
// them to the destination in the same order. Both components are of one type, so the
// sequences of names and types match.
#include "engine/core/field_copy.h"

#include <variant>
#include <vector>

namespace engine {

namespace {

using FieldValue = std::variant<bool, int32_t, float, std::string, std::optional<std::string>, glm::vec2,
                                glm::vec3, glm::vec4, ObjectRef, std::vector<ObjectRef>, TextureRef>;

class Recorder : public UniformFieldVisitor<Recorder> {
 public:
  std::vector<FieldValue> values;
  template <class T>
  void visit(const char*, T& v) {
    values.emplace_back(v);
  }
};

class Applier : public UniformFieldVisitor<Applier> {
 public:
  Applier(std::vector<FieldValue>& values, const RefRemap& remap) : values_(values), remap_(remap) {}
  template <class T>
  void visit(const char*, T& v) {
    take(v);
  }
  void visit(const char*, ObjectRef& v) {
    take(v);
    v = remap_(v);
  }
  void visit(const char*, std::vector<ObjectRef>& v) {
    take(v);
    for (auto& ref : v) ref = remap_(ref);
  }

 private:
  template <class T>
  void take(T& target) {
    if (next_ < values_.size())
      if (auto* value = std::get_if<T>(&values_[next_])) target = std::move(*value);
    ++next_;
  }
  std::vector<FieldValue>& values_;
  const RefRemap& remap_;
  size_t next_ = 0;
};

}  // namespace

void copy_fields(Component& from, Component& to, const RefRemap& remap) {
  Recorder recorder;
  from.visit_fields(recorder);
  Applier applier(recorder.values, remap);
  to.visit_fields(applier);
}

}  // namespace engine
