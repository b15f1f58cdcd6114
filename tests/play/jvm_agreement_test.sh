#!/bin/sh
# The JVM judges sceneplay: random stories are translated and compiled into
# the player's host, played with random legal clicks by the JVM, and
# sceneplay --clicks (and --clicks-from) must show the same after every click.
#
# Usage: jvm_agreement_test.sh GENERATOR SCENE2JAVA SCENESPLIT SCENEPLAY
#          JAVAC JAVA JVM-OPTIONS SOURCE WORK SEED STORIES CLICKS
#   JVM-OPTIONS: one argument, blank-separated (the text encodings)
set -eu
generator=$1 scene2java=$2 scenesplit=$3 sceneplay=$4 javac=$5 java=$6 jvm_options=$7 source=$8 work=$9
seed=${10} stories=${11} clicks=${12}
rm -rf "$work"
mkdir -p "$work/java"
"$generator" "$seed" "$stories" "$work" >"$work/drawn.txt"
# Every kind of case the generator promises must have been drawn.
for what in 'text scene' 'button scene' 'choice dispatch' 'scene defined twice' 'hex number' 'octal number' \
  'name' 'negative number' 'number with a sign or blanks' 'scene no line defines' 'fourth choice' \
  'fewer than three choices' 'dispatch without a button scene of its own' 'image' 'empty image' \
  'labels not three' 'comma written as \u002c in labels' 'escape \n' 'escape \"' 'escape \\' \
  'escaped pair past U+FFFF' 'UTF-8 past U+FFFF' 'octal escape' 'letter written as a unicode escape'; do
  if ! grep -qF "$what	" "$work/drawn.txt"; then
    echo "the generator drew no case of: $what"
    cat "$work/drawn.txt"
    exit 1
  fi
done
k=0
while [ "$k" -lt "$stories" ]; do
  cmake -DSCENE2JAVA="$scene2java" -DSCENESPLIT="$scenesplit" -DSTORY="$work/story_$k.tsv" \
    -DTEMPLATE="$source/examples/java/SceneLogic.java.in" -DOUTPUT="$work/java/s$k/SceneLogic.java.plain" \
    -P "$source/cmake/embed_blocks.cmake"
  { echo "package s$k;"; cat "$work/java/s$k/SceneLogic.java.plain"; } >"$work/java/s$k/SceneLogic.java"
  rm "$work/java/s$k/SceneLogic.java.plain"
  k=$((k + 1))
done
# The stories' texts are UTF-8, whatever the locale says.
"$javac" -encoding UTF-8 -nowarn -d "$work/classes" "$source/tests/java/PlayAgreement.java" $(find "$work/java" -name SceneLogic.java)
# shellcheck disable=SC2086 # the options are words
"$java" $jvm_options -Djava.awt.headless=true -cp "$work/classes" PlayAgreement "$work" "$stories" "$clicks" "$seed"
k=0
while [ "$k" -lt "$stories" ]; do
  "$sceneplay" --clicks="$(cat "$work/story_$k.clicks")" "$work/story_$k.tsv" >"$work/story_$k.play"
  if ! cmp -s "$work/story_$k.jvm" "$work/story_$k.play"; then
    echo "sceneplay and the JVM differ on $work/story_$k.tsv:"
    diff "$work/story_$k.jvm" "$work/story_$k.play" | head -20
    exit 1
  fi
  k=$((k + 1))
done
# The same clicks from a file, one a line, with comments.
{ echo "# the clicks of story 0"; tr ',' '\n' <"$work/story_0.clicks"; } >"$work/story_0.list"
"$sceneplay" --clicks-from="$work/story_0.list" "$work/story_0.tsv" >"$work/story_0.listed"
cmp "$work/story_0.jvm" "$work/story_0.listed"
echo "sceneplay and the JVM agree on $stories stories, $clicks clicks each"
