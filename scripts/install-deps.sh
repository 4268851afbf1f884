#!/bin/sh
# Installs the Debian 12 packages that Hanread needs.
#   scripts/install-deps.sh        everything: build, run, tests, benchmarks and fuzzers
#   scripts/install-deps.sh --run  only what building and running the programs need
set -eu
run_packages="
  cmake g++ make pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev libpng-dev libchafa-dev libtermkey-dev libunibilium-dev libarchive-dev
  xfonts-base xfonts-baekmuk fonts-naver-d2coding
"
test_packages="
  libgtest-dev libgmock-dev libbenchmark-dev libbz2-dev unicode-data vim-runtime bzip2 xz-utils zstd
  xvfb xdotool x11-apps x11-utils jwm tmux imagemagick strace kitty xterm
  clang libclang-rt-14-dev man-db groff-base
  emscripten binaryen node-acorn terser librsvg2-bin chromium chromium-driver python3-selenium
"
case "${1:-}" in
  --run) packages=$run_packages ;;
  "") packages="$run_packages $test_packages" ;;
  *) echo "usage: $0 [--run]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $packages
