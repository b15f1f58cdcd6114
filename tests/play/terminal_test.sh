#!/bin/sh
# Someone at a terminal: sceneplay runs in tmux, keys are typed into it,
# and the screen is read back after each.
#
# Usage: terminal_test.sh TMUX SCENEPLAY STORY WORK
set -eu
tmux=$1 sceneplay=$2 story=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
socket="$work/socket"
t() { "$tmux" -u -S "$socket" "$@"; }
# The program's own end is shown too, so that its status can be read.
t new-session -d -x 120 -y 40 "'$sceneplay' '$story'; echo \"sceneplay ended: \$?\"; sleep 60"
trap 't kill-server 2>/dev/null || true' EXIT
# Waits until the screen shows TEXT, for at most ten seconds.
shows() {
  i=0
  while [ $i -lt 100 ]; do
    t capture-pane -p >"$work/screen"
    if grep -qF -- "$1" "$work/screen"; then
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  echo "the screen never showed: $1"
  cat "$work/screen"
  exit 1
}
# A key, then Enter, as typed.
types() {
  if [ -n "$1" ]; then
    t send-keys -l "$1"
  fi
  t send-keys Enter
}
shows "Enter: click the window; 1, 2, 3: press a button; b: back; r: start again; q: quit"
shows "The kettle is on."
# The prompt, at the start of its line (the screen is read without the
# blank after it).
if ! grep -qx ">" "$work/screen"; then
  t capture-pane -p >"$work/screen"
  grep -qx ">" "$work/screen" || { echo "no prompt"; cat "$work/screen"; exit 1; }
fi
types ""
shows "1) Tea  2) Caf"
types "2"
shows "Strong."
types "b"
# Back at the choice: its buttons are on the screen a second time.
i=0
until [ "$(t capture-pane -p | grep -c '1) Tea  2) Caf')" -ge 2 ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "b did not go back to the choice"; t capture-pane -p; exit 1; }
  sleep 0.1
done
types "1"
shows 'A cup of "Earl Grey".'
types "3"
shows "(button 3 does not show)"
types "r"
types ""
types "3"
shows "Nothing, then."
types "q"
shows "sceneplay ended: 0"
t kill-server

# The story on standard input: the keys come from the terminal. (A server
# of its own: the first may still be going away.)
socket="$work/socket2"
t new-session -d -x 120 -y 40 "'$sceneplay' <'$story'; echo \"sceneplay ended: \$?\"; sleep 60"
shows "The kettle is on."
types ""
shows "1) Tea  2) Caf"
types "q"
shows "sceneplay ended: 0"
echo "sceneplay plays at a terminal: keys in, screen out"
