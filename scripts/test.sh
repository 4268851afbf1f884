#!/bin/sh
# Builds Hanread and runs the whole test suite.
#   scripts/test.sh              Release build in build/, and the browser edition in build-web/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -eu
cd "$(dirname "$0")/.."
build=build
options="-DCMAKE_BUILD_TYPE=Release -DHANREAD_BUILD_TESTS=ON"
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHANREAD_SANITIZE=ON -DHANREAD_BUILD_TESTS=ON -DHANREAD_BENCHMARKS=OFF"
fi
# CMake's own CMAKE_BUILD_PARALLEL_LEVEL caps the jobs on a shared machine.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# shellcheck disable=SC2086
cmake -S . -B "$build" $options
cmake --build "$build" -j "$jobs"
# The browser tests run against the site; a sanitizer run uses the one already built.
if [ "$build" = build ]; then scripts/build-web.sh; fi
ctest --test-dir "$build" --output-on-failure -j "$jobs"
