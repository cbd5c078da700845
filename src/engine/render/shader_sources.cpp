// Shader sources. The view is left-handed, so the face towards the viewer has the normal
// cross(dFdy(p), dFdx(p)) (screen up x screen right).
#include "engine/render/shader_sources.h"

namespace engine::shaders {

// Spliced in after the #version line, which GLSL requires to come first; that is why each raw
// string starts with it directly after the opening parenthesis. The three outputs must match the
// inputs in FRAGMENT_COMMON by name and type, or the link fails.
#define MESH_INPUTS                            \
  "layout(location = 0) in vec3 a_position;\n" \
  "layout(location = 1) in vec2 a_uv;\n"       \
  "layout(location = 2) in vec4 a_model0;\n"   \
  "layout(location = 3) in vec4 a_model1;\n"   \
  "layout(location = 4) in vec4 a_model2;\n"   \
  "layout(location = 5) in vec4 a_model3;\n"   \
  "layout(location = 6) in vec4 a_color;\n"    \
  "uniform mat4 u_view_projection;\n"          \
  "out vec3 v_world;\n"                        \
  "out vec2 v_uv;\n"                           \
  "out vec4 v_color;\n"

// The four attributes are the matrix's columns, so translation sits in a_model3. The world
// position goes on to the fragment stage for both the fog distance and the flat normal.
const char* const kMeshVertex = R"(#version 300 es
)" MESH_INPUTS R"(
void main() {
  vec4 world = mat4(a_model0, a_model1, a_model2, a_model3) * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_view_projection * world;
}
)";

// The amplitudes add up to 1 + 0.7 + 0.4 = 2.1, so dividing by 2.1 keeps v_wave within -1..1, and
// the surface moves at most 0.21 up or down. The height is changed before v_world is written, so
// that the derivative normals follow the waves. Changing an amplitude means changing the divisor
// too.
const char* const kWaterVertex = R"(#version 300 es
)" MESH_INPUTS R"(
uniform float u_time;
flat out float v_wave;  // one shade per facet, for the low-poly look
void main() {
  vec4 world = mat4(a_model0, a_model1, a_model2, a_model3) * vec4(a_position, 1.0);
  // Three crossing swells in world space, so neighbouring water tiles join seamlessly.
  float w = sin(dot(world.xz, vec2(0.9, 0.4)) + u_time * 1.6)
          + 0.7 * sin(dot(world.xz, vec2(-0.5, 1.1)) + u_time * 1.2)
          + 0.4 * sin(dot(world.xz, vec2(1.7, -1.3)) + u_time * 2.3);
  world.y += 0.1 * w;
  v_wave = w / 2.1;
  v_world = world.xyz;
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_view_projection * world;
}
)";

// Fog grows linearly with distance from the camera: with a range of 20 to 60, a fragment 30 away
// gets (30 - 20) / 40 = 0.25 of the fog colour. The 1e-3 floor avoids a division by zero when both
// ends of the range are equal.
#define FRAGMENT_COMMON                                                                            \
  "precision highp float;\n"                                                                       \
  "in vec3 v_world;\n"                                                                             \
  "in vec2 v_uv;\n"                                                                                \
  "in vec4 v_color;\n"                                                                             \
  "uniform sampler2D u_main_tex;\n"                                                                \
  "uniform bool u_textured;\n" /* false: plain white, skip the lookup */                           \
  "uniform vec3 u_camera_position;\n"                                                              \
  "uniform vec3 u_fog_color;\n"                                                                    \
  "uniform vec2 u_fog_range;\n"                                                                    \
  "out vec4 o_color;\n"                                                                            \
  "vec4 base_color() { return u_textured ? texture(u_main_tex, v_uv) * v_color : v_color; }\n"     \
  "vec3 apply_fog(vec3 color) {\n"                                                                 \
  "  float d = distance(v_world, u_camera_position);\n"                                            \
  "  float f = clamp((d - u_fog_range.x) / max(u_fog_range.y - u_fog_range.x, 1e-3), 0.0, 1.0);\n" \
  "  return mix(color, u_fog_color, f);\n"                                                         \
  "}\n"

// The ambient factor is 1.0 for a face looking straight up, 0.8 for a vertical one and 0.6 for one
// looking down. u_light_direction is used as it comes, so it must have unit length or the diffuse
// term scales with it.
#define LIGHT_COMMON                                                                                      \
  "uniform vec3 u_light_direction;\n" /* the way the light travels */                                     \
  "uniform vec3 u_light_color;\n"     /* colour x intensity */                                            \
  "uniform vec3 u_ambient;\n"                                                                             \
  "vec3 flat_normal() { return normalize(cross(dFdy(v_world), dFdx(v_world))); }\n"                       \
  "vec3 light(vec3 n) {\n"                                                                                \
  "  float diffuse = max(dot(n, -u_light_direction), 0.0);\n" /* a little more ambient on faces that look \
                                                                 up: a soft sky fill */                   \
  "  return u_ambient * (0.8 + 0.2 * n.y) + u_light_color * diffuse;\n"                                   \
  "}\n"

// Fog goes on after the light, so distant surfaces reach the plain fog colour however they are
// lit. Alpha bypasses both.
const char* const kLitFragment = R"(#version 300 es
)" FRAGMENT_COMMON LIGHT_COMMON R"(
void main() {
  vec4 base = base_color();
  o_color = vec4(apply_fog(base.rgb * light(flat_normal())), base.a);
}
)";

// Leaves out LIGHT_COMMON, so the light uniforms do not exist in a program built from this and
// their locations come back as -1. Fog still applies.
const char* const kUnlitFragment = R"(#version 300 es
)" FRAGMENT_COMMON R"(
void main() {
  vec4 base = base_color();
  o_color = vec4(apply_fog(base.rgb), base.a);
}
)";

// The wave height is mapped from -1..1 to 0..1, giving a brightness of 0.78 in a trough, 0.98 at
// rest level and 1.18 on a crest. reflect() wants the incoming direction, which is how
// u_light_direction already points. The max() keeps a negative base out of pow(), where the result
// is undefined. The glint is added after the lighting, so it takes the light's colour and not the
// water's.
const char* const kWaterFragment = R"(#version 300 es
)" FRAGMENT_COMMON LIGHT_COMMON R"(
flat in float v_wave;
void main() {
  vec4 base = base_color();
  vec3 n = flat_normal();
  // Crests lighter, troughs deeper; a sun glint on faces turned towards the light.
  vec3 color = base.rgb * mix(0.78, 1.18, v_wave * 0.5 + 0.5);
  vec3 to_eye = normalize(u_camera_position - v_world);
  float glint = pow(max(dot(reflect(u_light_direction, n), to_eye), 0.0), 24.0);
  color = color * light(n) + u_light_color * glint * 0.35;
  o_color = vec4(apply_fog(color), base.a);
}
)";

const char* const kSkyVertex = R"(#version 300 es
out vec2 v_ndc;
void main() {
  // One triangle that covers the screen.
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  v_ndc = p;
  // On the far plane: drawn after the opaque objects, only where none of them is.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 v_ndc;
uniform mat4 u_inverse_view_projection;
uniform vec3 u_sky_top;
uniform vec3 u_sky_horizon;
out vec4 o_color;
void main() {
  vec4 near = u_inverse_view_projection * vec4(v_ndc, -1.0, 1.0);
  vec4 far = u_inverse_view_projection * vec4(v_ndc, 1.0, 1.0);
  vec3 direction = normalize(far.xyz / far.w - near.xyz / near.w);
  // Smooth at both ends: a kink in the gradient shows as a line across the sky.
  o_color = vec4(mix(u_sky_horizon, u_sky_top, smoothstep(-0.1, 0.5, direction.y)), 1.0);
}
)";

#undef MESH_INPUTS
#undef FRAGMENT_COMMON
#undef LIGHT_COMMON

}  // namespace engine::shaders
