#!/bin/sh
# javac judges what a repair makes of a story's texts: after
# --fix --unsafe-fixes, no diagnostic of a text is left, and the value javac
# gives each line's text is the one kept beside the story (the words the
# author meant the reader to see).
#
# Usage: repaired_values_test.sh SCENECHECK JAVA TESTS STORY WORK
#   STORY names STORY.tsv and STORY.values under TESTS
set -eu
scenecheck=$1 java=$2 tests=$3 story=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cp "$tests/$story.tsv" "$work/story.tsv"
"$scenecheck" --fix --unsafe-fixes "$work/story.tsv" >"$work/fix.log" 2>&1 || true
if "$scenecheck" "$work/story.tsv" | grep -E '\[(bad-string|path-escapes)\]'; then
  echo "the repaired story still has the faults above"
  exit 1
fi
"$java" "$tests/java/StringValues.java" "$work/story.tsv" 4 >"$work/values.txt"
if ! cmp -s "$tests/$story.values" "$work/values.txt"; then
  echo "the texts of the repaired story are not as kept in $story.values:"
  diff -u "$tests/$story.values" "$work/values.txt" || true
  exit 1
fi
echo "javac reads every repaired text as kept"
