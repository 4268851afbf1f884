#!/bin/sh
# Builds the browser edition into build-web/site/: index.html, its worker, both
# programs as .wasm with the runtime script they share, the font files and their
# licence texts. The site works from any static file server, for example
#   python3 -m http.server -b 127.0.0.1 -d build-web/site 8000
# The font files come from the desktop build in build/ (its font generator runs on
# this machine); emscripten builds the rest, with nothing downloaded.
set -eu
cd "$(dirname "$0")/.."
# CMake's own CMAKE_BUILD_PARALLEL_LEVEL caps the jobs, as in scripts/test.sh.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# A build/ made here only for its fonts needs no test tool chain.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHANREAD_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build --target hanread_fonts -j "$jobs"
# Debian's emscripten finds its JavaScript parser among the shared node modules.
NODE_PATH=$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$')")
NODE_PATH=$(dirname "$NODE_PATH")
export NODE_PATH
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DHANREAD_WEB_FONT_DIR="$PWD/build/bin" >/dev/null
cmake --build build-web -j "$jobs"
ls -l build-web/site
