#pragma once

// Playing by hand: in a terminal, or a line at a time in a pipe.

#include "sceneplay/player.h"

#include <cstdio>

// Plays until q or the end of `keys`: a line each (empty: a click on the
// window; 1 to 3: a button; b: back; r: again; q: quit). The screen goes to
// `out` after each; a prompt too when `prompt` (a terminal). Returns
// false when the screen could not be written.
bool play_by_hand(player& p, std::FILE* keys, std::FILE* out, bool prompt);
