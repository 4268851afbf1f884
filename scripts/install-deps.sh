#!/bin/sh
# Installs the Debian 12 packages that Hanread needs to build, run and test.
set -eu
packages="
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev libpng-dev libchafa-dev libtermkey-dev libbz2-dev
  xfonts-base xfonts-baekmuk unicode-data
  xvfb xdotool x11-apps tmux imagemagick
  clang libclang-rt-14-dev man-db groff-base
"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $packages
