#!/bin/sh
# Renders the README's preview picture: builds, exports the shipped example
# character as a Meteor character and draws its contact sheet with
# halvex-view into docs/walker-preview.png. Runs without a display (both
# programs then start their own virtual X server).
set -e
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target halvex-max halvex-view

OUT=build/preview-out
rm -rf "$OUT"
mkdir -p "$OUT" docs
build/bin/halvex-max --press export --coord meteor --no-merge-action examples/walker.gltf "$OUT/walker.skc"
# The texture the skin names, where the game would find it: beside the skin.
cp examples/walker.png "$OUT/walker.png"
build/bin/halvex-view "$OUT/walker.skc" --size 1280x720 -o docs/walker-preview.png
echo "docs/walker-preview.png"
