#!/bin/sh
# Sets up, builds, and exports the shipped example character as a Meteor
# character (skin, skeleton and animation). The options window opens; on a
# machine without a display it is pressed automatically, otherwise press
# "确定" yourself.
set -e
cd "$(dirname "$0")/.."

sh scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_TESTS=OFF -DHALVEX_BENCHMARKS=OFF >/dev/null
cmake --build build -j2

OUT=build/example-out
mkdir -p "$OUT"
if [ -n "$DISPLAY" ] && [ -z "$HALVEX_PRESS" ]; then
  PRESS=
else
  PRESS="--press ${HALVEX_PRESS:-export}"
fi
# The window opens with a Meteor character (the .skc extension says so) in
# Meteor coordinates, at the size of the game's characters (--scale game),
# without merging into an action.amb; pressing export
# keeps these choices in the settings file.
# shellcheck disable=SC2086
build/bin/halvex-max $PRESS --coord meteor --scale game --no-merge-action examples/walker.gltf "$OUT/walker.skc"
