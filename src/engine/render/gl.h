// The OpenGL ES 3.0 API as the renderer and the window use it (linked against libGLESv2).
#pragma once

#include <GLES3/gl3.h>
