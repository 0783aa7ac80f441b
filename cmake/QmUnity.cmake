# Unity (jumbo) builds: with QM_UNITY_BUILD=ON the sources of a library or
# test program are compiled in batches, each batch one translation unit that
# includes its sources one after the other. Every source pulls in much the
# same Qt, GoogleTest and standard headers, so a batch parses them once
# instead of once per source. test.sh and run.sh build this way; the default
# stays one unit per source, which rebuilds less after a small edit.
#
# A source stays out of the batches (compiled on its own) when
#  - it includes an X11 header: Xlib defines macros such as None, Bool,
#    Status, Success, KeyPress and CursorShape that break the Qt headers of
#    any source after it in the same batch;
#  - it carries "// qm: own translation unit" (for a source whose file-scope
#    names cannot share a unit with others; give the reason beside it).
option(QM_UNITY_BUILD "Compile the sources of each library and test program in batches (faster clean builds)" OFF)
# Larger batches parse the shared headers fewer times: on two cores a clean
# build of the libraries takes about a tenth less processor time with 32
# sources a batch than with 16, and a fifth less with 64 (each batch still
# below 1 GB of memory). The test programs keep 16: their sources, written
# apart, use more file-local names that clash in a larger batch.
set(QM_UNITY_BATCH_SIZE 64 CACHE STRING "Sources per translation unit of a library in a unity build")
set(QM_UNITY_TEST_BATCH_SIZE 16 CACHE STRING "Sources per translation unit of a test program in a unity build")

# The sources of the libraries that the fuzz targets link, as listed in
# tests/fuzz/FuzzSources.txt (absolute paths): a library's unity build
# batches them apart from its other sources, so that their objects can be
# linked without the others (the fuzzing build's own library of them, and
# the check that the list is complete, scripts/fuzz-sources.sh --check).
set(QM_FUZZ_SOURCES_FILE ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzSources.txt)
set(QM_FUZZ_SOURCES)
if(EXISTS ${QM_FUZZ_SOURCES_FILE})
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_FUZZ_SOURCES_FILE})
  file(STRINGS ${QM_FUZZ_SOURCES_FILE} qm_fuzz_listed REGEX "^[^#]")
  foreach(src IN LISTS qm_fuzz_listed)
    list(APPEND QM_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/${src})
  endforeach()
endif()

# qm_unity_build(<target> [BATCH_SIZE <n>] [APART <sources>]):
# QM_UNITY_BATCH_SIZE unless given. The sources given APART (absolute
# paths) go into batches of their own.
function(qm_unity_build target)
  if(NOT QM_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "BATCH_SIZE" "APART" ${ARGN})
  set(batch_size ${QM_UNITY_BATCH_SIZE})
  if(ARG_BATCH_SIZE)
    set(batch_size ${ARG_BATCH_SIZE})
  endif()
  if(ARG_APART)
    # each source's batch is named below
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
  # GCC warns of a class that derives from a file-local class only when the
  # pair sits in an included file, which a batch makes of every source.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(index 0)
  set(apart_index 0)
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "^\\$<")
      continue()
    endif()
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${target_dir}/${src}")
    endif()
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" own_unit
         REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]X11/|// qm: own translation unit")
    if(own_unit)
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(ARG_APART AND path IN_LIST ARG_APART)
      math(EXPR batch "${apart_index} / ${batch_size}")
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_apart_${batch}")
      set_property(GLOBAL PROPERTY "QM_UNITY_BATCH:${path}" "${target}_apart_${batch}")
      math(EXPR apart_index "${apart_index} + 1")
    else()
      # the batch the source goes in (in order, batch size at a time), for
      # qm_unity_build_as_before
      math(EXPR batch "${index} / ${batch_size}")
      if(ARG_APART)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${batch}")
      endif()
      set_property(GLOBAL PROPERTY "QM_UNITY_BATCH:${path}" "${target}_${batch}")
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
endfunction()

# Batches for a target made of sources of the libraries (the fuzzing build's
# qm_fuzz_code): each source goes into a batch with sources of its library's
# batch only, so that no two sources meet that do not meet in the libraries
# (file-local names may clash otherwise). Sources outside any batch there
# are compiled on their own here too. Call after qm_unity_build of the
# libraries.
function(qm_unity_build_as_before target)
  if(NOT QM_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(srcs ${target} SOURCES)
  foreach(path IN LISTS srcs)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_property(batch GLOBAL PROPERTY "QM_UNITY_BATCH:${path}")
    if(batch)
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${batch})
    endif()
  endforeach()
endfunction()
