#!/usr/bin/env bash
# Draws the map of the example story, docs/story_map.svg, and the part of
# it near scene 40, docs/story_map_around.svg, with scenecheck and Graphviz
# (Debian: graphviz).
#
#   docs/make_story_map.sh    (needs a built build/scenecheck)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Run from the root, so that the graph is named examples/story.tsv.
"${SCENECHECK:-build/scenecheck}" --map examples/story.tsv | dot -Tsvg -o docs/story_map.svg
"${SCENECHECK:-build/scenecheck}" --map --around=40 --depth=2 examples/story.tsv | dot -Tsvg -o docs/story_map_around.svg
echo "wrote docs/story_map.svg and docs/story_map_around.svg"
