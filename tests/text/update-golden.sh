#!/bin/sh
# Rewrites the golden frames of tests/text/golden/ from the programs of a build:
#   tests/text/update-golden.sh [BUILD_DIR]      (default: build)
# Look at every changed picture before committing it.
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target text_golden_test_double text_golden_test_native
for variant in double native; do
  HANREAD_UPDATE_GOLDEN=1 "$build/tests/text_golden_test_$variant"
done
git status --short tests/text/golden
