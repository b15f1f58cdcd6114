#!/usr/bin/env bash
# Measures, beside bench/run.sh, how soon scenecheck's language server sends
# a story's diagnostics after an edit: a release build, a generated story of
# 10,000 scenes, 200 edits one at a time.
#
#   bench/lsp_latency.sh [SCENES] [EDITS]   (BUILD and DATA may be set)
set -euo pipefail
# Lines are counted and numbers sorted and printed as bytes and C numbers,
# whatever the machine's locale.
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
data=${DATA:-$build/data}
scenes=${1:-10000}
edits=${2:-200}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSCENE2JAVA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target scenecheck generate_script lsp_latency >/dev/null
mkdir -p "$data"
# The generator's story (a line takes under 100 bytes), cut to its first
# scenes.
"$build/bench/generate_script" $((scenes * 100)) >"$data/lsp_whole.tsv"
head -n "$scenes" "$data/lsp_whole.tsv" >"$data/lsp_story.tsv"
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Machine: ${cpu_model:-unknown CPU}, $(nproc) cores, $(uname -sr); $(wc -c <"$data/lsp_story.tsv") bytes."
echo
echo "| figure | value |"
echo "|---|---|"
"$build/bench/lsp_latency" "$build/scenecheck" "$data/lsp_story.tsv" "$edits"
# Changes of many edits on a story of 200,000 scenes, each against one
# full check: its opening.
"$build/bench/generate_script" 20000000 >"$data/lsp_whole.tsv"
head -n 200000 "$data/lsp_whole.tsv" >"$data/lsp_large.tsv"
echo
echo "200,000 scenes, $(wc -c <"$data/lsp_large.tsv") bytes:"
echo
echo "| figure | value |"
echo "|---|---|"
"$build/bench/lsp_latency" "$build/scenecheck" "$data/lsp_large.tsv" 10
