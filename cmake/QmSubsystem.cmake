# One static library per subsystem folder. Sources are collected from the
# folder (and its sub-folders), so adding a file needs no edit here.
function(qm_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.h
       ${CMAKE_SOURCE_DIR}/${name}/*.ui ${CMAKE_SOURCE_DIR}/${name}/*.qrc)
  # The web and HTTP modules' files are built into them alone (CMakeLists.txt).
  if(QM_WEB_MODULE_SOURCES)
    list(REMOVE_ITEM srcs ${QM_WEB_MODULE_SOURCES})
  endif()
  if(QM_HTTP_MODULE_SOURCES)
    list(REMOVE_ITEM srcs ${QM_HTTP_MODULE_SOURCES})
  endif()
  set(target qm_${name})
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  target_compile_definitions(${target} PUBLIC QM_VERSION="${PROJECT_VERSION}")
  qm_unity_build(${target} APART ${QM_FUZZ_SOURCES})
  # The fuzzing build (clang) parses the common Qt headers once per library.
  # GCC gains nothing from it here: its precompiled header (about 200 MB)
  # takes as long to load as the headers take to parse.
  if(QM_FUZZ)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/QmFuzzPrecompiled.h)
  endif()
endfunction()
