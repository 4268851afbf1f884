# Libraries the programs carry in themselves, from the static archives Debian ships
# beside the shared ones: a run then maps only the pages of what it uses, and spends
# nothing on their relocations and symbol look-ups at every start. Only the C
# library's own parts stay shared.
set(HANREAD_C_LIBRARY_PARTS c m dl pthread rt)

# hanread_static_package(NAME MODULES...): the target Static::NAME of the pkg-config
# modules and everything they need, as `pkg-config --static` lists it.
function(hanread_static_package name)
  pkg_check_modules(${name} REQUIRED ${ARGN})
  set(archives "")
  foreach(library IN LISTS ${name}_STATIC_LIBRARIES)
    if(library IN_LIST HANREAD_C_LIBRARY_PARTS)
      list(APPEND archives ${library})
      continue()
    endif()
    find_library(HANREAD_ARCHIVE_${library} NAMES lib${library}.a HINTS ${${name}_STATIC_LIBRARY_DIRS} REQUIRED)
    list(APPEND archives ${HANREAD_ARCHIVE_${library}})
    get_filename_component(file ${HANREAD_ARCHIVE_${library}} NAME)
    set_property(GLOBAL APPEND PROPERTY HANREAD_STATIC_ARCHIVES ${file})
  endforeach()
  add_library(Static::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(Static::${name} INTERFACE ${${name}_STATIC_INCLUDE_DIRS})
  target_compile_options(Static::${name} INTERFACE ${${name}_STATIC_CFLAGS_OTHER})
  target_link_libraries(Static::${name} INTERFACE ${archives} ${${name}_STATIC_LDFLAGS_OTHER})
endfunction()

# Relative relocations packed (DT_RELR): a position-independent program's thousands
# of them become a table of a few hundred bytes that the loader walks at every start.
# Sections nothing uses are dropped.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" HANREAD_LINKER_PACKS_RELOCATIONS)
set(HANREAD_START_LINK_OPTIONS LINKER:--gc-sections)
if(HANREAD_LINKER_PACKS_RELOCATIONS)
  list(APPEND HANREAD_START_LINK_OPTIONS LINKER:-z,pack-relative-relocs)
endif()

# The link options of a program or module: the runtime of HANREAD_RUNTIME_LINK_OPTIONS,
# the options above, and the static archives kept to it, so that a program does not export them to the
# modules it loads and each module keeps its own.
function(hanread_link_alone target)
  get_property(archives GLOBAL PROPERTY HANREAD_STATIC_ARCHIVES)
  list(REMOVE_DUPLICATES archives)
  list(JOIN archives ":" excluded)
  target_link_options(${target} PRIVATE ${HANREAD_RUNTIME_LINK_OPTIONS} ${HANREAD_START_LINK_OPTIONS})
  if(excluded)
    target_link_options(${target} PRIVATE LINKER:--exclude-libs,${excluded})
  endif()
endfunction()
