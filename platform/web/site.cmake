# The browser edition's site in BUILD/site: the page, its worker, each program's .wasm
# and the one runtime script that serves both, the font files (fetched by the worker for
# either program) and their licence texts, the web app manifest and its icons, and the
# service worker that keeps all of them for offline use.
set(HANREAD_SITE_DIR ${CMAKE_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${HANREAD_SITE_DIR})
set(HANREAD_SITE_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/site)
# Every font file of the desktop build goes with the programs, and every licence text.
set(HANREAD_WEB_FONTS eng6x12.fnt kor10x12.fnt ksx1001.fnt)
set(HANREAD_WEB_FONT_LICENSES xfonts-base.copyright xfonts-baekmuk.copyright)
foreach(required IN LISTS HANREAD_WEB_FONTS HANREAD_WEB_FONT_LICENSES)
  if(NOT EXISTS ${HANREAD_WEB_FONT_DIR}/${required})
    message(FATAL_ERROR "${HANREAD_WEB_FONT_DIR}/${required} is missing: build the desktop fonts first "
                        "(cmake --build build --target hanread_fonts) or set HANREAD_WEB_FONT_DIR")
  endif()
endforeach()

set(site_files "")
set(HANREAD_SITE_PAGE_FILES index.html hanread-start.js hanread-page.js hanread-worker.js
    hanread.webmanifest hanread-icon.svg)
# The page's scripts go to the site minified (Debian's terser; it finds its modules
# on the NODE_PATH that scripts/build-web.sh sets, as emscripten does).
find_program(HANREAD_TERSER terser REQUIRED)
foreach(file IN LISTS HANREAD_SITE_PAGE_FILES)
  set(parts ${HANREAD_SITE_SOURCE_DIR}/${file})
  # The worker's script and the page's start script each begin with the store's, which
  # they would otherwise fetch before they can open the bookmark store, and with what a
  # program needs to run (the start script compiles the program for the page's first
  # page): one script each, nothing to wait for before it runs.
  if(file STREQUAL hanread-worker.js OR file STREQUAL hanread-start.js)
    set(parts ${HANREAD_SITE_SOURCE_DIR}/hanread-store.js ${HANREAD_SITE_SOURCE_DIR}/hanread-program.js ${parts})
  endif()
  if(file MATCHES "[.]js$")
    set(make ${HANREAD_TERSER} ${parts} --compress --mangle --output ${HANREAD_SITE_DIR}/${file})
  else()
    set(make ${CMAKE_COMMAND} -E copy ${parts} ${HANREAD_SITE_DIR}/${file})
  endif()
  add_custom_command(OUTPUT ${HANREAD_SITE_DIR}/${file} COMMAND ${make} DEPENDS ${parts} VERBATIM)
  list(APPEND site_files ${HANREAD_SITE_DIR}/${file})
endforeach()
foreach(file IN LISTS HANREAD_WEB_FONTS HANREAD_WEB_FONT_LICENSES)
  add_custom_command(OUTPUT ${HANREAD_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${HANREAD_WEB_FONT_DIR}/${file} ${HANREAD_SITE_DIR}/${file}
    DEPENDS ${HANREAD_WEB_FONT_DIR}/${file} VERBATIM)
  list(APPEND site_files ${HANREAD_SITE_DIR}/${file})
endforeach()
# The icons a phone's home screen takes are pictures of the SVG icon: 192 and 512 pixels
# square, and one whose picture lies well within the circle a mask may leave, on the
# icon's own background.
find_program(HANREAD_RSVG_CONVERT rsvg-convert REQUIRED)
set(HANREAD_ICON_SVG ${HANREAD_SITE_SOURCE_DIR}/hanread-icon.svg)
set(HANREAD_ICON_BACKGROUND "#1f2a1c")
set(HANREAD_MASKABLE_SIZE 512)
set(HANREAD_MASKABLE_INSET 56)
math(EXPR maskable_picture "${HANREAD_MASKABLE_SIZE} - 2 * ${HANREAD_MASKABLE_INSET}")
set(HANREAD_SITE_ICONS hanread-icon-192.png hanread-icon-512.png hanread-icon-maskable.png)
foreach(size 192 512)
  add_custom_command(OUTPUT ${HANREAD_SITE_DIR}/hanread-icon-${size}.png
    COMMAND ${HANREAD_RSVG_CONVERT} -w ${size} -h ${size} -o ${HANREAD_SITE_DIR}/hanread-icon-${size}.png
      ${HANREAD_ICON_SVG}
    DEPENDS ${HANREAD_ICON_SVG} VERBATIM)
endforeach()
add_custom_command(OUTPUT ${HANREAD_SITE_DIR}/hanread-icon-maskable.png
  COMMAND ${HANREAD_RSVG_CONVERT} -w ${maskable_picture} -h ${maskable_picture}
    --page-width ${HANREAD_MASKABLE_SIZE} --page-height ${HANREAD_MASKABLE_SIZE}
    --left ${HANREAD_MASKABLE_INSET} --top ${HANREAD_MASKABLE_INSET} -b ${HANREAD_ICON_BACKGROUND}
    -o ${HANREAD_SITE_DIR}/hanread-icon-maskable.png ${HANREAD_ICON_SVG}
  DEPENDS ${HANREAD_ICON_SVG} VERBATIM)
foreach(file IN LISTS HANREAD_SITE_ICONS)
  list(APPEND site_files ${HANREAD_SITE_DIR}/${file})
endforeach()
# The programs depend on hanread_fonts, as on the desktop; here it only lays out the site.
add_custom_target(hanread_fonts ALL DEPENDS ${site_files})

# Links one program for the site: a module that runs in the page's worker, WORKERFS for
# the document, and Asyncify so that the wait for a key yields to the browser. Only the
# page's wait unwinds the stack, and it is reached by direct calls alone
# (display_wait_key), so indirect calls are left uninstrumented: a smaller, faster
# program. The one indirect call that must unwind is a long search's call of its watcher,
# which looks for Esc (display_poll_key, yielding now and then): the functions that make
# it are named in asyncify-add.txt. The search's procedures are inlined into the pager's
# search, so the list names that. The linked .js and .wasm go to BUILD/programs, for
# hanread_web_runtime.
set(HANREAD_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/programs)
set(HANREAD_ASYNCIFY_ADD ${CMAKE_CURRENT_LIST_DIR}/asyncify-add.txt)
function(hanread_web_program target)
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IGNORE_INDIRECT "SHELL:-sASYNCIFY_ADD=@${HANREAD_ASYNCIFY_ADD}"
    -sMODULARIZE -sEXPORT_NAME=createHanread -sENVIRONMENT=worker
    -sEXIT_RUNTIME -sFORCE_FILESYSTEM -lworkerfs.js
    "SHELL:-sEXPORTED_RUNTIME_METHODS=FS,ENV,addRunDependency,removeRunDependency")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HANREAD_PROGRAMS_DIR}
    LINK_DEPENDS ${HANREAD_ASYNCIFY_ADD})
endfunction()

# The programs' .js files differ only in the name of their .wasm, which the worker
# fetches itself: the site has one of them, hanread-runtime.js, and each .wasm.
function(hanread_web_runtime)
  set(outputs ${HANREAD_SITE_DIR}/hanread-runtime.js)
  foreach(program IN LISTS ARGN)
    list(APPEND outputs ${HANREAD_SITE_DIR}/${program}.wasm)
  endforeach()
  list(JOIN ARGN "," program_list)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DPROGRAMS_DIR=${HANREAD_PROGRAMS_DIR} -DSITE_DIR=${HANREAD_SITE_DIR}
      -DPROGRAMS=${program_list} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/site_runtime.cmake
    DEPENDS ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/site_runtime.cmake VERBATIM)
  add_custom_target(hanread_web_runtime ALL DEPENDS ${outputs})
endfunction()

# The service worker, its version made of every file of the site: after the programs.
function(hanread_web_offline_cache)
  set(files ${HANREAD_SITE_PAGE_FILES} ${HANREAD_SITE_ICONS} ${HANREAD_WEB_FONTS} ${HANREAD_WEB_FONT_LICENSES} hanread-runtime.js)
  set(paths "")
  foreach(program IN LISTS ARGN)
    list(APPEND files ${program}.wasm)
  endforeach()
  foreach(file IN LISTS files)
    list(APPEND paths ${HANREAD_SITE_DIR}/${file})
  endforeach()
  set(template ${HANREAD_SITE_SOURCE_DIR}/hanread-offline.js.in)
  list(JOIN files "," file_list)
  add_custom_command(OUTPUT ${HANREAD_SITE_DIR}/hanread-offline.js
    COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${HANREAD_SITE_DIR} -DTEMPLATE=${template} -DFILES=${file_list}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/site_version.cmake
    DEPENDS ${paths} ${template} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/site_version.cmake VERBATIM)
  add_custom_target(hanread_offline_cache ALL DEPENDS ${HANREAD_SITE_DIR}/hanread-offline.js)
  add_dependencies(hanread_offline_cache hanread_web_runtime)
endfunction()
