#!/bin/sh
# A spreadsheet program judges what scenecheck makes of its exports: the
# typed story becomes a sheet, the sheet is saved as TAB-separated text with
# its text cells quoted (as "Save as Text CSV" with a TAB separator does),
# and the export must be the one kept beside the author stories (which the
# scenecheck tests check line by line); --fix must take every cell out of
# its quotes; and the texts of the repaired script, as javac reads them,
# must be the words typed into the sheet.
#
# Usage: libreoffice_export_test.sh SCENECHECK SOFFICE PYTHON JAVA TESTS WORK
set -eu
scenecheck=$1 soffice=$2 python=$3 java=$4 jvm_options=$5 tests=$6 work=$7
rm -rf "$work"
mkdir -p "$work"

"$python" "$tests/spreadsheet/make_sheet.py" "$tests/spreadsheet/typed_story.tsv" "$work/story.ods"
# A profile of its own, so that no other run of the program is waited on.
"$soffice" -env:UserInstallation="file://$work/profile" --headless \
  --convert-to 'csv:Text - txt - csv (StarCalc):9,34,76,1' --outdir "$work" "$work/story.ods" >"$work/soffice.log" 2>&1 ||
  { cat "$work/soffice.log"; exit 1; }
same() {
  cmp -s "$1" "$2" || { echo "$2 differs from what is kept in $1:"; diff -u "$1" "$2" || true; exit 1; }
}
same "$tests/fixtures/authors/libreoffice_export.tsv" "$work/story.csv"

cp "$work/story.csv" "$work/fixed.tsv"
"$scenecheck" --fix "$work/fixed.tsv" >/dev/null 2>&1 || true
same "$tests/spreadsheet/libreoffice_export.fixed" "$work/fixed.tsv"

# The cell with a line break (lines 8 and 9) is the author's to mend: the
# values are those of the other lines.
sed '8,9d' "$work/fixed.tsv" >"$work/texts.tsv"
# shellcheck disable=SC2086 # the options are words
"$java" $jvm_options "$tests/java/StringValues.java" "$work/texts.tsv" 4 >"$work/values.txt"
same "$tests/spreadsheet/libreoffice_export.values" "$work/values.txt"
echo "the export, its repair and the values of its texts are as kept"
