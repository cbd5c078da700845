# Dear ImGui as a static library `imgui`: the core and its SDL2 + OpenGL ES 3 backends, compiled
# from Debian's own source package (unpacked by scripts/setup where scripts/imgui-source says)
# with 32-bit ImWchar, so that characters above U+FFFF (emoji in display names) can be drawn.
# Debian's prebuilt libimgui-dev uses 16-bit ImWchar and is not used.

set(_imgui_script ${PROJECT_SOURCE_DIR}/scripts/imgui-source)
execute_process(COMMAND ${_imgui_script} --version OUTPUT_VARIABLE DUCKTRAIL_IMGUI_VERSION
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT DEFINED DUCKTRAIL_IMGUI_SOURCE_DIR)  # -DDUCKTRAIL_IMGUI_SOURCE_DIR=... overrides
  execute_process(COMMAND ${_imgui_script} OUTPUT_VARIABLE DUCKTRAIL_IMGUI_SOURCE_DIR
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

set(_imgui ${DUCKTRAIL_IMGUI_SOURCE_DIR})
if(NOT EXISTS ${_imgui}/imgui.h)
  message(FATAL_ERROR "Dear ImGui ${DUCKTRAIL_IMGUI_VERSION} source not found in ${_imgui}: "
    "run scripts/setup, which unpacks Debian's imgui source package there.")
endif()
file(STRINGS ${_imgui}/imgui.h _imgui_version_line REGEX "^#define IMGUI_VERSION +\"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _imgui_found_version "${_imgui_version_line}")
if(NOT _imgui_found_version STREQUAL DUCKTRAIL_IMGUI_VERSION)
  message(FATAL_ERROR "Dear ImGui source in ${_imgui} is version '${_imgui_found_version}', "
    "the build expects ${DUCKTRAIL_IMGUI_VERSION}: remove the folder and run scripts/setup.")
endif()

add_library(imgui STATIC
  ${_imgui}/imgui.cpp ${_imgui}/imgui_draw.cpp ${_imgui}/imgui_tables.cpp ${_imgui}/imgui_widgets.cpp
  ${_imgui}/backends/imgui_impl_sdl.cpp ${_imgui}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/backends)
# Public: every user must agree on ImWchar's size and on the GL flavour the backend was built for.
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_IMPL_OPENGL_ES3)
target_link_libraries(imgui PUBLIC SDL2::SDL2 PRIVATE GLESv2)
# Third-party sources: keep their warnings out of ours.
target_compile_options(imgui PRIVATE -w)
