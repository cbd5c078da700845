// A linked GLSL ES program with its uniform locations looked up by name once. Compile and link
// errors come back as text naming the program, never as a crash.
#pragma once

#include <map>
#include <string>

#include "engine/core/result.h"
#include "engine/render/gl.h"

namespace engine {

class ShaderProgram {
 public:
  // Compiles and links; the error names the program and the stage that failed, with GL's log.
  static Result<ShaderProgram> build(const std::string& name, const char* vertex_source,
                                     const char* fragment_source);
  ShaderProgram(ShaderProgram&& other) noexcept;
  ShaderProgram& operator=(ShaderProgram&& other) noexcept;
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;
  ~ShaderProgram();

  GLuint id() const { return program_; }
  // -1 when the program has no such active uniform (setting it is then a no-op in GL).
  GLint uniform(const char* name);

 private:
  explicit ShaderProgram(GLuint program) : program_(program) {}
  GLuint program_ = 0;
  std::map<std::string, GLint, std::less<>> uniforms_;
};

}  // namespace engine
