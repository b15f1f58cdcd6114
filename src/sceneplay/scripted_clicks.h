#pragma once

// Play-throughs written down: the clicks of --clicks and --clicks-from,
// each answered with the screen as JSON.

#include "common/output_buffer.h"
#include "sceneplay/player.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `s` without the blanks, TABs and CRs around it, as a line of a list of
// clicks or of a story test is read.
std::string_view trimmed(std::string_view s);

// A click as written: w (the window), 1, 2 or 3 (a button); blanks around
// it are allowed. None for anything else.
std::optional<click_source> click_named(std::string_view written);
// Its name as --clicks writes it.
std::string_view click_name(click_source c);

// One click of a list, and where it was written (a line of a file, or 0).
struct written_click {
    click_source source;
    std::size_t line;
};

// The clicks of "w,1,2" (empty: none); false, saying why in `error`, when
// one is no click.
bool read_click_list(std::string_view list, std::vector<written_click>& clicks, std::string& error);
// The clicks of a file, one a line, blank lines and # comments skipped.
bool read_click_file(std::string_view text, std::vector<written_click>& clicks, std::string& error);

// Plays the starting click and then each click, writing the screen after
// each. A click on a button that does not show ends it: its message, and
// false.
bool play_clicks(player& p, const std::vector<written_click>& clicks, output_buffer& out, std::string& error);
