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
set(QM_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per translation unit in a unity build")

function(qm_unity_build target)
  if(NOT QM_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BATCH_SIZE})
  # GCC warns of a class that derives from a file-local class only when the
  # pair sits in an included file, which a batch makes of every source.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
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
    endif()
  endforeach()
endfunction()
