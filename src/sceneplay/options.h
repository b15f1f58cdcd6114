#pragma once

// sceneplay's command line: what it asks for, read once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class play_mode { play, clicks, test, explore, random };

struct play_settings {
    play_mode mode = play_mode::play;
    std::string start;       // as written; empty: the first line's scene
    std::string clicks;      // with --clicks: the clicks, comma-separated
    std::string clicks_from; // with --clicks-from: the file that lists them
    std::uint64_t plays = 0; // with --random
    std::optional<std::uint64_t> seed;
    std::vector<std::string> files; // the story's, or with --test the test files
};

// Reads the command line; an exit status when the run ends here (after
// --help or --version, or a bad option, said on standard error).
std::optional<int> parse(int argc, char** argv, play_settings& s);
