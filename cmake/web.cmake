# The browser build (emcmake cmake; scripts/build-web drives it): the game program alone as
# WebAssembly, single-threaded, with SDL2 and Bullet from the wasm prefix that scripts/build-web
# builds from Debian's sources, Dear ImGui from its Debian source, and the header-only libraries
# (glm, nlohmann-json, spdlog with fmt, CLI11, stb) from this machine's /usr/include. No server,
# tests, benchmarks, OpenSSL, SQLite or cpp-httplib. The page, its script and the bundled assets
# land in build-web/web.

set(DUCKTRAIL_WASM_PREFIX "" CACHE PATH "The prefix holding SDL2 and Bullet built for wasm")
set(DUCKTRAIL_HOST_SOUNDS "" CACHE PATH "The sounds the host build generated (build/assets/sounds)")
if(NOT EXISTS ${DUCKTRAIL_WASM_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "No wasm SDL2 in '${DUCKTRAIL_WASM_PREFIX}': build with scripts/build-web")
endif()
if(NOT EXISTS ${DUCKTRAIL_HOST_SOUNDS}/quack.wav)
  message(FATAL_ERROR "No generated sounds in '${DUCKTRAIL_HOST_SOUNDS}': build with scripts/build-web")
endif()

# Exceptions are part of the game's error handling (JSON, CLI11): on in every object and the link.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# Only the header folders the build needs from the host, never all of /usr/include (its C
# library headers are not the wasm sysroot's).
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(folder glm nlohmann spdlog fmt CLI stb)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${host_headers}/${folder} SYMBOLIC)
endforeach()
set(GLM_INCLUDE_DIR ${host_headers})

add_library(Threads::Threads INTERFACE IMPORTED)  # single-threaded: nothing to link

# SDL2's own package, named explicitly: the emscripten sysroot holds one that maps to its
# downloading port.
find_package(SDL2 REQUIRED CONFIG PATHS ${DUCKTRAIL_WASM_PREFIX}/lib/cmake/SDL2 NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT TARGET SDL2::SDL2)  # SDL's package names its static library SDL2::SDL2 too when there is no other
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  target_link_libraries(SDL2::SDL2 INTERFACE SDL2::SDL2-static)
endif()

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET INTERFACE ${DUCKTRAIL_WASM_PREFIX}/include/bullet)
target_link_libraries(PkgConfig::BULLET INTERFACE ${DUCKTRAIL_WASM_PREFIX}/lib/libBulletDynamics.a
  ${DUCKTRAIL_WASM_PREFIX}/lib/libBulletCollision.a ${DUCKTRAIL_WASM_PREFIX}/lib/libLinearMath.a)

add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog INTERFACE ${host_headers})
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY FMT_HEADER_ONLY)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${host_headers})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${host_headers})

# WebGL 2 and EGL come with emscripten's own libraries.
add_library(GLESv2 INTERFACE)
add_library(EGL INTERFACE)
# stb is a shared library on Debian: here its implementation is compiled in.
add_library(stb STATIC ${PROJECT_SOURCE_DIR}/web/stb_implementation.c)
target_include_directories(stb PUBLIC ${host_headers}/stb)
target_compile_options(stb PRIVATE -w)

add_subdirectory(src/engine)
add_subdirectory(src/platform)
add_subdirectory(src/game)
add_subdirectory(src/gameplay)
add_subdirectory(src/course)
add_subdirectory(src/ads)
add_subdirectory(src/app)
