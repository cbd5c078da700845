// GLSL ES 3.00 sources of the renderer's programs: lit (sun + ambient + fog), unlit, water
// (waves moved in the vertex shader, colour by wave height) and the sky gradient.
// Mesh programs share one vertex layout: position (0), uv (1), the instance's model matrix as
// four columns (2..5) and its colour (6). Normals come from screen-space derivatives of the
// world position, which gives every triangle one flat normal whatever its scale or waves.
#pragma once

namespace engine::shaders {

extern const char* const kMeshVertex;
extern const char* const kWaterVertex;
extern const char* const kLitFragment;
extern const char* const kUnlitFragment;
extern const char* const kWaterFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;

}  // namespace engine::shaders
