// Shader compilation and linking with readable error logs.
#include "engine/render/shader_program.h"

#include <utility>

namespace engine {
namespace {

// GL's log length counts the terminating NUL and may be 0 when there is no log, so the buffer
// holds at least one byte. Returning through c_str() cuts the text at the first NUL and keeps
// padding out of the message.
std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log.c_str();
}

// On success the caller owns the shader object; on failure it is already deleted. The log is read
// before the delete, since it goes away with the object.
Result<GLuint> compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    Error error{(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + shader_log(shader)};
    glDeleteShader(shader);
    return error;
  }
  return shader;
}

}  // namespace

Result<ShaderProgram> ShaderProgram::build(const std::string& name, const char* vertex_source,
                                           const char* fragment_source) {
  const Result<GLuint> vertex = compile(GL_VERTEX_SHADER, vertex_source);
  if (!vertex) return Error{"shader '" + name + "': " + vertex.error().message};
  const Result<GLuint> fragment = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (!fragment) {
    // The vertex shader has compiled by now and belongs to this function, so this early return has
    // to release it.
    glDeleteShader(*vertex);
    return Error{"shader '" + name + "': " + fragment.error().message};
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, *vertex);
  glAttachShader(program, *fragment);
  glLinkProgram(program);
  // GL only marks an attached shader for deletion and frees it along with the program, so both can
  // be let go here whether or not the link worked.
  glDeleteShader(*vertex);
  glDeleteShader(*fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    glDeleteProgram(program);
    return Error{"shader '" + name + "': link: " + std::string(log.c_str())};
  }
  return ShaderProgram(program);
}

// Leaves the source with program 0, which the destructor skips, so each GL program is deleted
// once.
ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
    : program_(std::exchange(other.program_, 0)), uniforms_(std::move(other.uniforms_)) {}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
  // Without this check a self-move would delete the program and then keep its dead id.
  if (this != &other) {
    if (program_) glDeleteProgram(program_);
    program_ = std::exchange(other.program_, 0);
    uniforms_ = std::move(other.uniforms_);
  }
  return *this;
}

ShaderProgram::~ShaderProgram() {
  if (program_) glDeleteProgram(program_);
}

// The map's transparent comparator lets a hit be found without building a string. A location of -1
// is stored too, so an absent uniform is asked of GL only once.
GLint ShaderProgram::uniform(const char* name) {
  auto it = uniforms_.find(std::string_view(name));
  if (it != uniforms_.end()) return it->second;
  const GLint location = glGetUniformLocation(program_, name);
  uniforms_.emplace(name, location);
  return location;
}

}  // namespace engine
