#!/bin/sh
# The tools read and write bytes, whatever the locale: one story with
# accents, dialogue, a CR LF line and a byte that is not UTF-8 goes through
# all four (and the language server) under the locale of a bare machine
# (POSIX) and under C.UTF-8, and every output, message and status must be the
# same bytes.
#
# Usage: same_bytes_test.sh SCENE2JAVA SCENESPLIT SCENECHECK SCENEPLAY FIXTURES WORK
#   FIXTURES holds story.tsv (clean) and broken.tsv (errors and warnings)
set -eu
scene2java=$1 scenesplit=$2 scenecheck=$3 sceneplay=$4 fixtures=$5 work=$6
# Without a UTF-8 locale to compare with, there is nothing to judge.
if [ "$(LC_ALL=C.UTF-8 locale charmap 2>/dev/null)" != UTF-8 ]; then
  echo "no C.UTF-8 locale here: skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"

# One language server message, framed.
message() { printf 'Content-Length: %d\r\n\r\n%s' "$(printf '%s' "$1" | wc -c)" "$1"; }
# The broken story as a JSON string, but for its line that is not UTF-8
# (JSON is UTF-8).
text=$(sed '4d; s/\\/\\\\/g; s/"/\\"/g; s/\t/\\t/g' "$fixtures/broken.tsv" | awk '{ printf "%s\\n", $0 }')
{
  message '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
  message '{"jsonrpc":"2.0","method":"initialized","params":{}}'
  message '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///tmp/é.tsv","languageId":"scenescript","version":1,"text":"'"$text"'"}}}'
  message '{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///tmp/é.tsv"},"position":{"line":0,"character":12}}}'
  message '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
  message '{"jsonrpc":"2.0","method":"exit"}'
} >"$work/lsp.in"

# Runs every tool into FOLDER, each output, message and status in a file.
run_all() {
  out=$1
  mkdir -p "$out"
  # Each command's status is kept, not acted on: a failure is part of what is compared.
  keep() {
    name=$1
    shift
    set +e
    "$@" >"$out/$name.out" 2>"$out/$name.err"
    echo "$?" >"$out/$name.status"
    set -e
  }
  keep scene2java "$scene2java" <"$fixtures/story.tsv"
  keep scene2java_broken "$scene2java" <"$fixtures/broken.tsv"
  keep scenesplit "$scenesplit" <"$out/scene2java.out"
  keep check "$scenecheck" "$fixtures/broken.tsv"
  keep check_stdin "$scenecheck" - <"$fixtures/broken.tsv"
  keep fixits "$scenecheck" --fixits --unsafe-fixes "$fixtures/broken.tsv"
  keep diff "$scenecheck" --diff --unsafe-fixes "$fixtures/broken.tsv"
  cp "$fixtures/broken.tsv" "$work/fixed.tsv"
  keep fix "$scenecheck" --fix "$work/fixed.tsv"
  mv "$work/fixed.tsv" "$out/fixed.tsv"
  keep map "$scenecheck" --map "$fixtures/story.tsv"
  keep missing "$scenecheck" "$work/no such file.tsv"
  keep lsp "$scenecheck" --lsp <"$work/lsp.in"
  keep clicks "$sceneplay" --clicks=w,2,w "$fixtures/story.tsv"
  keep explore "$sceneplay" --explore "$fixtures/story.tsv"
  keep random "$sceneplay" --random=20 --seed=7 "$fixtures/story.tsv"
  keep pipe_play "$sceneplay" "$fixtures/story.tsv" <"$fixtures/story.keys"
  keep refused "$sceneplay" "$fixtures/broken.tsv"
}
# Each run in a subshell of its own locale; the paths of the inputs are
# the same in both, so that messages naming them compare.
(
  unset LANG LANGUAGE LC_CTYPE LC_MESSAGES
  LC_ALL=POSIX
  export LC_ALL
  run_all "$work/posix"
)
(
  unset LANG LANGUAGE LC_CTYPE LC_MESSAGES
  LC_ALL=C.UTF-8
  export LC_ALL
  run_all "$work/utf8"
)
for file in "$work/posix"/*; do
  name=$(basename "$file")
  if ! cmp -s "$file" "$work/utf8/$name"; then
    echo "$name differs between POSIX and C.UTF-8:"
    diff "$file" "$work/utf8/$name" | cut -c 1-400 | head -n 20
    exit 1
  fi
done
# The runs did something worth comparing: Java, diagnostics, a repair, JSON.
grep -q 'if( m_scene == ÉTÉ ){' "$work/posix/scene2java.out" || { echo "no Java for scene ÉTÉ"; exit 1; }
grep -q 'Ça commence' "$work/posix/fixed.tsv" || { echo "the repair lost the text"; exit 1; }
grep -q 'not UTF-8' "$work/posix/check.out" || { echo "no diagnostic of the byte"; exit 1; }
grep -q '"text":"Un café noir, très fort."' "$work/posix/clicks.out" || { echo "no JSON of the café"; exit 1; }
grep -q '"textDocument/publishDiagnostics"' "$work/posix/lsp.out" || { echo "no diagnostics from the server"; exit 1; }
echo "the same bytes under POSIX and C.UTF-8: $(ls "$work/posix" | wc -l) files"
