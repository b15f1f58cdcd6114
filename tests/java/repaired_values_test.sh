#!/bin/sh
# javac judges what a repair makes of a story's texts: after
# --fix --unsafe-fixes, no diagnostic of a text is left, and the value javac
# gives each line's text is the one kept beside the story (the words the
# author meant the reader to see).
#
# Usage: repaired_values_test.sh SCENECHECK JAVA JVM-OPTIONS TESTS STORY WORK
#   JVM-OPTIONS: one argument, blank-separated (the text encodings)
#   STORY names STORY.tsv and STORY.values under TESTS
set -eu
scenecheck=$1 java=$2 jvm_options=$3 tests=$4 story=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
cp "$tests/$story.tsv" "$work/story.tsv"
"$scenecheck" --fix --unsafe-fixes "$work/story.tsv" >"$work/fix.log" 2>&1 || true
if "$scenecheck" "$work/story.tsv" | grep -E '\[(bad-string|path-escapes)\]'; then
  echo "the repaired story still has the faults above"
  exit 1
fi
# shellcheck disable=SC2086 # the options are words
"$java" $jvm_options "$tests/java/StringValues.java" "$work/story.tsv" 4 >"$work/values.txt"
if ! cmp -s "$tests/$story.values" "$work/values.txt"; then
  echo "the texts of the repaired story are not as kept in $story.values:"
  diff -u "$tests/$story.values" "$work/values.txt" || true
  exit 1
fi
echo "javac reads every repaired text as kept"
