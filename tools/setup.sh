#!/usr/bin/env bash
# Sets up a Debian machine for Zorvane 3D and builds it, installing the
# Debian packages that are missing (with sudo when not run as root).
#
#   tools/setup.sh                    what playing needs (the program, the
#                                     Filarin driver, the demo folder) in
#                                     build/, then prints the command to play
#   tools/setup.sh --all              everything in build/: also the tests
#                                     and the benchmarks
#   tools/setup.sh [--all] FOLDER [CMAKE OPTIONS...]
#                                     everything, configured with the given
#                                     options, in FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
if [ "${1:-}" = "--all" ]; then
  all=1
  shift
fi
build=build
if [ $# -gt 0 ]; then
  build=$1
  all=1
  shift
fi

packages=(build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libsdl2-ttf-dev libfreeimage-dev libsndfile1-dev libopenmpt-dev libfreetype-dev fonts-dejavu-core)
if [ "$all" -eq 1 ]; then
  # The tests, the benchmarks (Mesa's software renderer is the rasteriser's
  # peer), the sanitizer and fuzzing tree (clang, lld)
  # and the display tests (Xvfb, and openbox for the window-manager test).
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libosmesa6-dev clang lld xvfb xauth openbox)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The compiler cache serves a clone in any folder of this machine (the build
# sets the same for the compilers it starts; these cover the configure).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$PWD")} CCACHE_NOHASHDIR=1

if [ "$all" -eq 1 ]; then
  cmake -S . -B "$build" -G Ninja -DZV_TESTS=ON -DZV_BENCH=ON "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
else
  # A tree configured before keeps its options; a fresh one leaves out the
  # tests and the benchmarks, whose packages playing does not need.
  options=()
  [ -f "$build/CMakeCache.txt" ] || options=(-DZV_TESTS=OFF -DZV_BENCH=OFF)
  cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target zorvane3d Filarin demo_data
  echo
  echo "Ready. To play the demo level:"
  echo "  cd $build/bin && ./zorvane3d -name Ana -map orvak"
fi
