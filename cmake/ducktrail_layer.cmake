# ducktrail_layer(<target> [FOLDERS <folders...>] [FILES <files...>] [SOURCES <sources...>]
#                 [EXCLUDE <regexes...>]
#                 [LINKS <libraries...>])
# One static library per folder of src/ (the .cpp files directly in each folder, plus SOURCES),
# or an interface library when there are none. A library sees only its own headers and those of
# the libraries it links: its include root under the build folder holds links to its own folders
# (and FILES, for headers that sit at a layer's root), never to all of src/. So an #include
# against the allowed arrows fails to build ("No such file or directory").
function(ducktrail_layer target)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;FILES;SOURCES;LINKS;EXCLUDE" ${ARGN})
  set(include_root ${CMAKE_BINARY_DIR}/include/${target})
  set(sources ${LAYER_SOURCES})
  foreach(folder ${LAYER_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  foreach(entry ${LAYER_FOLDERS} ${LAYER_FILES})
    get_filename_component(parent ${include_root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${entry} ${include_root}/${entry} SYMBOLIC)
  endforeach()
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  foreach(pattern ${LAYER_EXCLUDE})  # sources of another platform's build
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    set(kind PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(kind INTERFACE)
  endif()
  set(${target}_KIND ${kind} PARENT_SCOPE)
  target_include_directories(${target} ${kind} ${include_root})
  if(LAYER_LINKS)
    target_link_libraries(${target} ${kind} ${LAYER_LINKS})
  endif()
endfunction()
