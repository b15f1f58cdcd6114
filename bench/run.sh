#!/usr/bin/env bash
# Measures scene2java side by side with cat and an awk script, and
# scenecheck and scenesplit beside them, in one run.
#
#   bench/run.sh [ROUNDS]   (5 rounds by default; BUILD and DATA may be set)
#
# Builds a release binary in build-bench/, generates deterministic scripts
# (1 MB, a 1 MB branching story, 100 MB, and one 50 MB line) and prints the
# figures as a Markdown table. CPU time is user + system seconds, the median of the rounds.
set -euo pipefail
# Lines are counted and numbers sorted and printed as bytes and C numbers,
# whatever the machine's locale.
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
data=${DATA:-$build/data}
rounds=${1:-${ROUNDS:-5}}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSCENE2JAVA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target scene2java scenecheck scenesplit sceneplay generate_script measure >/dev/null
s2j=$build/scene2java
split=$build/scenesplit
# The generated stories are whole and clean, but too long for one handler:
# that one error is left out, and the checker must find nothing else.
check=("$build/scenecheck" --ignore=method-too-large)
explore=("$build/sceneplay" --explore)
measure=$build/bench/measure
mkdir -p "$data"

# Made again each run: a cached script may come from an older generator.
"$build/bench/generate_script" 1000000 >"$data/1m.tsv"
"$build/bench/generate_script" --branching 1000000 >"$data/1m_branch.tsv"
"$build/bench/generate_script" 100000000 >"$data/100m.tsv"
"$build/bench/generate_script" --long-texts 100000000 >"$data/100m_long.tsv"
[ -s "$data/line50m.tsv" ] || "$build/bench/generate_script" --one-line 50000000 >"$data/line50m.tsv"
"$s2j" <"$data/100m.tsv" >"$data/100m.java"
"$s2j" <"$data/1m.tsv" >"$data/1m.java"
for size in 1m 1m_branch 100m 100m_long; do
  "${check[@]}" "$data/$size.tsv" >"$data/check.out" && [ ! -s "$data/check.out" ] ||
    { echo "bench: scenecheck finds faults in $size.tsv:" >&2; head -5 "$data/check.out" >&2; exit 1; }
done
# scenesplit must take the whole story, or its figures mean nothing.
"$split" <"$data/100m.java" >/dev/null || { echo "bench: scenesplit refused the 100 MB story's blocks" >&2; exit 1; }

# The awk script must give the same output, or the comparison means nothing.
for size in 1m 100m; do
  LC_ALL=C awk -f "$root/bench/scene2java.awk" "$data/$size.tsv" | cmp -s - "$data/$size.java" ||
    { echo "bench: the awk script's output differs from scene2java's on $size.tsv" >&2; exit 1; }
done

# cpu SECONDS: user + system of one run, from measure's "user sys wall rss".
cpu() { awk '{ printf "%.6f\n", $1 + $2 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$data/s2j.cpu"; : >"$data/cat.cpu"; : >"$data/awk.cpu"; : >"$data/check.cpu"; : >"$data/split.cpu"
: >"$data/explore.cpu"
for ((r = 0; r < rounds; r++)); do
  # Rotate the order so that no tool always runs first.
  order=(s2j cat awk check split explore s2j cat awk check split explore)
  for tool in "${order[@]:$((r % 6)):6}"; do
    case $tool in
      # Every state of the same story, and how often each line ran.
      explore) "$measure" "$data/100m.tsv" /dev/null "${explore[@]}" | cpu >>"$data/explore.cpu" ;;
      # scenesplit reads what scene2java wrote for the same story.
      split) "$measure" "$data/100m.java" /dev/null "$split" | cpu >>"$data/split.cpu" ;;
      check) "$measure" "$data/100m.tsv" /dev/null "${check[@]}" | cpu >>"$data/check.cpu" ;;
      s2j) "$measure" "$data/100m.tsv" /dev/null "$s2j" | cpu >>"$data/s2j.cpu" ;;
      cat) "$measure" "$data/100m.java" /dev/null cat | cpu >>"$data/cat.cpu" ;;
      awk) "$measure" "$data/100m.tsv" /dev/null env LC_ALL=C awk -f "$root/bench/scene2java.awk" | cpu >>"$data/awk.cpu" ;;
    esac
  done
done
# In the pipe scenesplit is made for, scene2java < story | scenesplit: each
# side's CPU seconds, the pipe's copying included on both sides, through
# a named pipe so that measure's own figures stay out of it.
pipe=$data/blocks.fifo
rm -f "$pipe"
mkfifo "$pipe"
: >"$data/pipe_s2j.cpu"; : >"$data/pipe_split.cpu"
for ((r = 0; r < rounds; r++)); do
  "$measure" "$data/100m.tsv" "$pipe" "$s2j" | cpu >>"$data/pipe_s2j.cpu" &
  "$measure" "$pipe" /dev/null "$split" | cpu >>"$data/pipe_split.cpu"
  wait
done
rm -f "$pipe"
pipe_s2j_cpu=$(median <"$data/pipe_s2j.cpu")
pipe_split_cpu=$(median <"$data/pipe_split.cpu")
s2j_cpu=$(median <"$data/s2j.cpu")
cat_cpu=$(median <"$data/cat.cpu")
awk_cpu=$(median <"$data/awk.cpu")
check_cpu=$(median <"$data/check.cpu")
split_cpu=$(median <"$data/split.cpu")
explore_cpu=$(median <"$data/explore.cpu")

rss() { local file=$1; shift; "$measure" "$file" /dev/null "${@:-$s2j}" | awk '{ printf "%.2f", $4 / 1024 }'; }
rss_1m=$(rss "$data/1m.tsv")
rss_100m=$(rss "$data/100m.tsv")
rss_line=$(rss "$data/line50m.tsv")
check_rss_100m=$(rss "$data/100m.tsv" "${check[@]}")
check_rss_long=$(rss "$data/100m_long.tsv" "${check[@]}")
split_rss=$(rss "$data/100m.java" "$split")
explore_rss=$(rss "$data/100m.tsv" "${explore[@]}")

# instructions PROGRAM: callgrind's count of the instructions it runs on
# the 1 MB script (INPUT, when set, is read instead).
instructions() {
  if ! command -v valgrind >/dev/null; then echo n/a; return; fi
  local input=${INPUT:-$data/1m.tsv}
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" >/dev/null 2>"$data/callgrind.log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$data/callgrind.log"
}
per_byte() { awk -v t="$1" -v b="$(wc -c <"$2")" 'BEGIN { if (t == "n/a") print t; else printf "%.2f", t / b }'; }
s2j_instructions=$(instructions "$s2j")
split_instructions=$(INPUT=$data/1m.java instructions "$split")
per_byte=$(per_byte "$s2j_instructions" "$data/1m.tsv")
check_per_byte=$(per_byte "$(instructions "${check[@]}")" "$data/1m.tsv")
check_branch_per_byte=$(per_byte "$(INPUT=$data/1m_branch.tsv instructions "${check[@]}")" "$data/1m_branch.tsv")
split_per_byte=$(per_byte "$split_instructions" "$data/1m.java")
explore_per_byte=$(per_byte "$(instructions "${explore[@]}")" "$data/1m.tsv")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Machine: ${cpu_model:-unknown CPU}, $(nproc) cores, $(uname -sr); $rounds rounds, medians."
echo
echo "| figure | value |"
echo "|---|---|"
echo "| instructions per input byte (callgrind, 1 MB script) | $per_byte |"
echo "| CPU seconds, 100 MB script: scene2java | $s2j_cpu |"
echo "| CPU seconds, cat copying its output ($(wc -c <"$data/100m.java") bytes) | $cat_cpu |"
echo "| CPU seconds, awk script | $awk_cpu |"
echo "| scene2java / cat | $(ratio "$s2j_cpu" "$cat_cpu") |"
echo "| awk / scene2java | $(ratio "$awk_cpu" "$s2j_cpu") |"
echo "| peak memory, 1 MB script | $rss_1m MiB |"
echo "| peak memory, 100 MB script | $rss_100m MiB |"
echo "| peak memory, one 50 MB line | $rss_line MiB |"
echo "| scenecheck: instructions per input byte (1 MB script) | $check_per_byte |"
echo "| scenecheck: instructions per input byte (1 MB branching story: generate_script --branching) | $check_branch_per_byte |"
echo "| scenecheck: CPU seconds, 100 MB script | $check_cpu |"
echo "| scenecheck: peak memory, 100 MB script ($(grep -c . "$data/100m.tsv") scenes) | $check_rss_100m MiB |"
echo "| scenecheck: peak memory, 100 MB of long texts ($(grep -c . "$data/100m_long.tsv") scenes) | $check_rss_long MiB |"
echo "| scenesplit: instructions per input byte (scene2java's output for the 1 MB script) | $split_per_byte |"
echo "| scenesplit: CPU seconds, scene2java's output for the 100 MB script | $split_cpu |"
echo "| scenesplit / scene2java, the same story | $(ratio "$split_cpu" "$s2j_cpu") |"
if [ "$s2j_instructions" != n/a ]; then
  echo "| scenesplit / scene2java, instructions for the same story (callgrind, 1 MB script) | $(ratio "$split_instructions" "$s2j_instructions") |"
fi
echo "| scenesplit: peak memory, the same | $split_rss MiB |"
echo "| scene2java piped into scenesplit, CPU seconds: scene2java | $pipe_s2j_cpu |"
echo "| in the pipe, CPU seconds: scenesplit | $pipe_split_cpu |"
echo "| in the pipe, scenesplit / scene2java | $(ratio "$pipe_split_cpu" "$pipe_s2j_cpu") |"
echo "| sceneplay --explore: instructions per input byte (1 MB script) | $explore_per_byte |"
echo "| sceneplay --explore: CPU seconds, 100 MB script ($(grep -c . "$data/100m.tsv") scenes) | $explore_cpu |"
echo "| sceneplay --explore / scenecheck, the same story | $(ratio "$explore_cpu" "$check_cpu") |"
echo "| sceneplay --explore: peak memory, the same | $explore_rss MiB |"
