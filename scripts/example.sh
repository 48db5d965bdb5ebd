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
# Meteor coordinates, without merging into an action.amb, at the game's
# scale; pressing export keeps these choices in the settings file. Its
# texture is written beside the files.
# shellcheck disable=SC2086
build/bin/halvex-max $PRESS --scale game --coord meteor --no-merge-action examples/walker.gltf "$OUT/walker.skc"
echo "Next: check it with build/bin/halvex-inspect $OUT/*, look at it with build/bin/halvex-view;"
echo "README.md, \"Put it in the game\", says where the files go."
