# The game program for the browser: the app library without the desktop's parts (the embedded
# server, sockets, the machine id), the entry point stepped by the page's animation frames, and
# the page itself (web/): index.html, the loader script, the wasm and the bundled files (assets,
# generated sounds, fonts), content-hashed and precompressed into build-web/web.
ducktrail_layer(ducktrail_app FOLDERS app/game EXCLUDE "/desktop_[^/]*$" "/embedded_backend\\.cpp$"
  LINKS ducktrail_game ducktrail_platform ducktrail_engine CLI11::CLI11)
target_compile_definitions(ducktrail_app PUBLIC DUCKTRAIL_SOURCE_ASSETS="/assets")

add_executable(ducktrail ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(ducktrail PRIVATE ducktrail_app)
set_target_properties(ducktrail PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/out SUFFIX ".js")

set(fonts /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf)
# SHELL: keeps CMake from merging the repeated --preload-file flags into one.
set(bundle "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${DUCKTRAIL_HOST_SOUNDS}@/assets/sounds")
foreach(font ${fonts})
  list(APPEND bundle "SHELL:--preload-file ${font}@${font}")
endforeach()
# SDL's Web Audio driver calls these from its script; without them opening the device throws. They
# are named in a file: CMake would double the '$' of their names on a command line.
set(audio_funcs ${CMAKE_BINARY_DIR}/sdl_audio_funcs.json)
file(WRITE ${audio_funcs} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(ducktrail PRIVATE -O2 -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB -sEXIT_RUNTIME=0
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_ducktrail_fetch_done,_ducktrail_frame_stats,_ducktrail_state,_ducktrail_finished"
  "-sEXPORTED_RUNTIME_METHODS=UTF8ToString,ccall"
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${audio_funcs}" ${bundle})
# The page's own files too: the packing runs after a link, so a change to one of them relinks.
set_property(TARGET ducktrail APPEND PROPERTY LINK_DEPENDS ${fonts} ${PROJECT_SOURCE_DIR}/web/index.html
  ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/page.css)

# The page: the emitted files under content-hashed names, index.html naming them, and a .gz
# beside each for the server to send to browsers that take gzip.
add_custom_command(TARGET ducktrail POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DOUT=${CMAKE_BINARY_DIR}/out -DPAGE=${PROJECT_SOURCE_DIR}/web
    -DDEST=${CMAKE_BINARY_DIR}/web -P ${PROJECT_SOURCE_DIR}/web/package_page.cmake
  COMMENT "Packing the page into ${CMAKE_BINARY_DIR}/web")
