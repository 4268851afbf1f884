# The two programs differ only in the facts of support/build_variant.h, switched by
# HANREAD_NATIVE_SIZE. A library whose code depends on those facts is built once per
# variant: NAME_double and NAME_native.
set(HANREAD_VARIANTS double native)

function(hanread_variant_definition variant out)
  if(variant STREQUAL "native")
    set(${out} HANREAD_NATIVE_SIZE=1 PARENT_SCOPE)
  else()
    set(${out} HANREAD_NATIVE_SIZE=0 PARENT_SCOPE)
  endif()
endfunction()

# The variant's twins of the variant libraries in names: text -> text_double.
function(hanread_variant_twins variant names out)
  set(twins "")
  foreach(name IN LISTS names)
    list(APPEND twins ${name}_${variant})
  endforeach()
  set(${out} ${twins} PARENT_SCOPE)
endfunction()

# hanread_library(NAME SOURCES ... [LINK libs...])
# A library that is the same in both programs.
function(hanread_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# hanread_variant_library(NAME SOURCES ... [LINK libs...] [VARIANT_LINK names...])
# VARIANT_LINK names other variant libraries; each variant links its own twin.
function(hanread_variant_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;VARIANT_LINK" ${ARGN})
  foreach(variant IN LISTS HANREAD_VARIANTS)
    hanread_variant_definition(${variant} definition)
    hanread_variant_twins(${variant} "${ARG_VARIANT_LINK}" twins)
    set(target ${name}_${variant})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PUBLIC ${definition})
    target_link_libraries(${target} PUBLIC ${ARG_LINK} ${twins})
  endforeach()
endfunction()

set(HANREAD_TEST_DIR ${CMAKE_BINARY_DIR}/tests)

# hanread_test(NAME SOURCES ... [LINK libs...] [RUNS_PROGRAMS])
# RUNS_PROGRAMS: the test runs the programs of build/bin, so they are built first.
function(hanread_test name)
  cmake_parse_arguments(ARG "RUNS_PROGRAMS" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HANREAD_TEST_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    HANREAD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HANREAD_BIN_DIR="${HANREAD_BIN_DIR}")
  if(ARG_RUNS_PROGRAMS)
    add_dependencies(${name} hanread hanread-native)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# hanread_variant_test(NAME SOURCES ... [LINK libs...] [VARIANT_LINK names...] [RUNS_PROGRAMS])
# The same test sources compiled once per program variant: NAME_double, NAME_native.
function(hanread_variant_test name)
  cmake_parse_arguments(ARG "RUNS_PROGRAMS" "" "SOURCES;LINK;VARIANT_LINK" ${ARGN})
  set(runs_programs "")
  if(ARG_RUNS_PROGRAMS)
    set(runs_programs RUNS_PROGRAMS)
  endif()
  foreach(variant IN LISTS HANREAD_VARIANTS)
    hanread_variant_twins(${variant} "${ARG_VARIANT_LINK}" twins)
    hanread_test(${name}_${variant} SOURCES ${ARG_SOURCES} LINK ${ARG_LINK} ${twins} ${runs_programs})
    hanread_variant_definition(${variant} definition)
    target_compile_definitions(${name}_${variant} PRIVATE ${definition})
  endforeach()
endfunction()

# hanread_benchmark(NAME SOURCES ... [LINK libs...])
function(hanread_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    HANREAD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HANREAD_BIN_DIR="${HANREAD_BIN_DIR}")
endfunction()

# hanread_variant_benchmark(NAME SOURCES ... [LINK libs...] [VARIANT_LINK names...])
# One benchmark program per variant, NAME_double and NAME_native, drawing with the
# fonts of build/bin.
function(hanread_variant_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;VARIANT_LINK" ${ARGN})
  foreach(variant IN LISTS HANREAD_VARIANTS)
    hanread_variant_twins(${variant} "${ARG_VARIANT_LINK}" twins)
    hanread_benchmark(${name}_${variant} SOURCES ${ARG_SOURCES} LINK ${twins} ${ARG_LINK})
    hanread_variant_definition(${variant} definition)
    target_compile_definitions(${name}_${variant} PRIVATE ${definition})
    add_dependencies(${name}_${variant} hanread_fonts)
  endforeach()
endfunction()
