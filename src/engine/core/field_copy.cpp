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

class Recorder : public FieldVisitor {
 public:
  std::vector<FieldValue> values;
  void field(const char*, bool& v) override { values.emplace_back(v); }
  void field(const char*, int32_t& v) override { values.emplace_back(v); }
  void field(const char*, float& v) override { values.emplace_back(v); }
  void field(const char*, std::string& v) override { values.emplace_back(v); }
  void field(const char*, std::optional<std::string>& v) override { values.emplace_back(v); }
  void field(const char*, glm::vec2& v) override { values.emplace_back(v); }
  void field(const char*, glm::vec3& v) override { values.emplace_back(v); }
  void field(const char*, glm::vec4& v) override { values.emplace_back(v); }
  void field(const char*, ObjectRef& v) override { values.emplace_back(v); }
  void field(const char*, std::vector<ObjectRef>& v) override { values.emplace_back(v); }
  void field(const char*, TextureRef& v) override { values.emplace_back(v); }
};

class Applier : public FieldVisitor {
 public:
  Applier(std::vector<FieldValue>& values, const RefRemap& remap) : values_(values), remap_(remap) {}
  void field(const char*, bool& v) override { take(v); }
  void field(const char*, int32_t& v) override { take(v); }
  void field(const char*, float& v) override { take(v); }
  void field(const char*, std::string& v) override { take(v); }
  void field(const char*, std::optional<std::string>& v) override { take(v); }
  void field(const char*, glm::vec2& v) override { take(v); }
  void field(const char*, glm::vec3& v) override { take(v); }
  void field(const char*, glm::vec4& v) override { take(v); }
  void field(const char*, ObjectRef& v) override {
    take(v);
    v = remap_(v);
  }
  void field(const char*, std::vector<ObjectRef>& v) override {
    take(v);
    for (auto& ref : v) ref = remap_(ref);
  }
  void field(const char*, TextureRef& v) override { take(v); }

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
