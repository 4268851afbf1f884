# Puts the programs' runtime and their .wasm files into the site: each program linked in
# PROGRAMS_DIR (PROGRAMS, names separated by commas) gives SITE_DIR/NAME.wasm, and their
# .js files, which must be the same but for the name of their .wasm, give
# SITE_DIR/hanread-runtime.js. Programs whose runtimes differ stop the build.
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
set(runtime "")
foreach(program IN LISTS PROGRAMS)
  file(READ ${PROGRAMS_DIR}/${program}.js script)
  string(REPLACE "\"${program}.wasm\"" "\"program.wasm\"" script "${script}")
  if(runtime STREQUAL "")
    set(runtime "${script}")
    set(first ${program})
  elseif(NOT script STREQUAL runtime)
    message(FATAL_ERROR "${program}.js differs from ${first}.js: the programs cannot share one runtime")
  endif()
  file(COPY_FILE ${PROGRAMS_DIR}/${program}.wasm ${SITE_DIR}/${program}.wasm ONLY_IF_DIFFERENT)
  # A site built before the programs shared their runtime had one .js each.
  file(REMOVE ${SITE_DIR}/${program}.js)
endforeach()
file(WRITE ${SITE_DIR}/hanread-runtime.js "${runtime}")
