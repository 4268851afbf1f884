#!/bin/sh
# A build with HANREAD_BUILD_TESTS=OFF configures without GoogleTest, Google Benchmark
# or the test data libraries, and its targets are the programs and their fonts, no test
# or benchmark program.
set -eu
source_dir=$1
build_dir=$(mktemp -d)
trap 'rm -rf "$build_dir"' EXIT
cmake -S "$source_dir" -B "$build_dir" -DHANREAD_BUILD_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_BZip2=ON --no-warn-unused-cli >/dev/null
targets=$(cmake --build "$build_dir" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
for wanted in hanread hanread-native hanread_fonts; do
  echo "$targets" | grep -qx "$wanted" || { echo "no target $wanted"; exit 1; }
done
unwanted=$(echo "$targets" | grep -E '_(test|bench)(_double|_native)?$' || true)
test -z "$unwanted" || { echo "test or benchmark targets built:"; echo "$unwanted"; exit 1; }
test ! -e "$build_dir/CTestTestfile.cmake" || { echo "tests registered"; exit 1; }
