#!/usr/bin/env bash
# Measures scenecheck on the inputs that once made its memory grow with the
# bytes of a script rather than its scenes, or its time with their square:
# peak memory and CPU seconds of each, as a Markdown table.
#
#   bench/scenecheck_edges.sh   (after bench/run.sh, whose build it uses)
set -euo pipefail
# Lines are counted and numbers sorted and printed as bytes and C numbers,
# whatever the machine's locale.
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
data=${DATA:-$build/data}
check=$build/scenecheck
measure=$build/bench/measure
mkdir -p "$data/edges"
edges=$data/edges

python3 - "$edges" <<'PY'
import random, sys
d = sys.argv[1]
def write(name, data):
    with open(f"{d}/{name}", "wb") as f:
        f.write(data)
write("empty_choices.tsv", b"1\tC\t" + b"," * 10_000_000 + b"\n")
write("empty_lines.tsv", b"\n" * 5_000_000)
write("bad_bytes.tsv", b"1\tC\t" + b"\xff," * 1_000_000 + b"\n")
write("escape_text.tsv", b"1\tT\t1\t\\u0041" + b"a" * 100_000_000 + b"\n")
rng = random.Random(2026)
numbers = rng.sample(range(1, 2**31 - 1), 200_000)
write("random_numbers.tsv", "".join(f"{n}\tT\t{n}\tx\n" for n in numbers).encode())
names = ["N" + "x" * 1000 + str(i) for i in range(100_000)]
# Each line is a scene nothing leads to, and leads to a scene no line
# defines but one edit from another line's scene: every reference is
# guessed at, against 100,000 candidates.
write("guesses.tsv", "".join(f"{1_000_000 + i}\tT\t{5_000_000 + i}\tx\n" for i in range(100_000)).encode())
write("clean_100k.tsv", "".join(f"{1_000_000 + i}\tT\t{1_000_000 + min(i + 1, 99_999)}\tx\n" for i in range(100_000)).encode())
# Three repairs in every line (a kind in lower case, two bare quotes): the
# most edits --fix holds per byte of a story of the usual shape.
with open(f"{d}/repairs_68m.tsv", "w", encoding="utf-8") as f:
    i = 1
    while f.tell() < 68_000_000:
        f.write(f"{i}\tt\t{i + 1}\tsay \"hi\" to the reader who walks on\n")
        i += 1
    f.write(f"{i}\tT\t1\tThe end.\n")
# Every image missing from a folder of as many files: each is looked up,
# never compared with every file.
import os
for n in (5000, 10000, 20000):
    folder = f"{d}/images_{n}"
    os.makedirs(folder, exist_ok=True)
    for i in range(n):
        open(f"{folder}/img{i}.png", "wb").close()
    write(f"missing_images_{n}.tsv", "".join(f"{i + 1}\tT\t{(i + 1) % n + 1}\tx\tpic{i}.jpg\n" for i in range(n)).encode())
# Files read as one story, each beginning with a line that may be a header.
for n in (250, 500, 1000):
    folder = f"{d}/chapters_{n}"
    os.makedirs(folder, exist_ok=True)
    for k in range(n):
        base = k * 1000
        lines = [f"Scene{k}\tText\tNext{k}\tLabel\n"]
        lines += [f"{base + i}\tT\t{base + i + 1}\tx\n" for i in range(1, 1001)]
        with open(f"{folder}/{k:04d}.tsv", "w", encoding="utf-8") as f:
            f.write("".join(lines))
# A chain of dispatches, each entered from a button scene written above
# it: a press at one runs through every dispatch below it, once per state
# that enters the chain unless the run is followed only once.
for n in (25_000, 50_000, 100_000):
    lines = ["S\tB\tB0\ta,b,c\n"]
    lines += [f"B{k}\tB\t{k}\ta,b,c\n" for k in range(n + 1)]
    lines += [f"{k}\tC\t{k + 1},{k + 1},B{k + 1}\n" for k in range(n)]
    lines.append(f"{n}\tT\t{n}\tThe end.\n")
    write(f"chain_{n}.tsv", "".join(lines).encode())
write("long_names.tsv", "".join(f"{names[i]}\tT\t{names[(i + 1) % len(names)]}\tx\n" for i in range(len(names))).encode())
PY

row() {
  local label=$1 input=$2
  shift 2
  # Most of these scripts hold errors: scenecheck exits 1, as it must.
  { "$measure" "$input" /dev/null "$check" "$@" 2>/dev/null || true; } |
    awk -v l="$label" -v b="$(wc -c <"$input")" '{ printf "| %s | %.0f MB | %.1f MiB | %.2f |\n", l, b / 1e6, $4 / 1024, $1 + $2 }'
}
# The same for a run over files given by name ($2 is where they are).
files_row() {
  local label=$1 folder=$2
  shift 2
  { "$measure" /dev/null /dev/null "$check" "$@" "$folder"/*.tsv 2>/dev/null || true; } |
    awk -v l="$label" -v b="$(cat "$folder"/*.tsv | wc -c)" '{ printf "| %s | %.0f MB | %.1f MiB | %.2f |\n", l, b / 1e6, $4 / 1024, $1 + $2 }'
}
echo "| input | size | peak memory | CPU seconds |"
echo "|---|---|---|---|"
row "one line of 10 million empty choices" "$edges/empty_choices.tsv"
row "the same, --map" "$edges/empty_choices.tsv" --map
row "5 million empty lines" "$edges/empty_lines.tsv"
row "the same, --map" "$edges/empty_lines.tsv" --map
row "a bad byte before each of a million commas" "$edges/bad_bytes.tsv"
row "a 100 MB text with one \\u escape" "$edges/escape_text.tsv"
row "200,000 random scene numbers" "$edges/random_numbers.tsv"
row "100,000 scenes named by 1 KB names" "$edges/long_names.tsv"
row "100,000 undefined scenes, each guessed at among 100,000 unreachable" "$edges/guesses.tsv"
row "100,000 scenes of the same shape, clean" "$edges/clean_100k.tsv"
row "the 100 MB story, --map" "$data/100m.tsv" --map
row "the 100 MB story, --fix (nothing to repair; from standard input)" "$data/100m.tsv" --fix
row "68 MB with three repairs in every line, --fix" "$edges/repairs_68m.tsv" --fix
for n in 5000 10000 20000; do
  row "$n images missing among $n files, --images" "$edges/missing_images_$n.tsv" "--images=$edges/images_$n"
done
for n in 25000 50000 100000; do
  row "a chain of $n dispatches, each entered from its own button scene" "$edges/chain_$n.tsv"
done
for n in 250 500 1000; do
  files_row "$n files of 1,001 lines, each beginning like a header, --one-story" "$edges/chapters_$n" --one-story
done
