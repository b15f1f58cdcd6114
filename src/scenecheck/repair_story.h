#pragma once

// Repairs a story's scripts in memory: what has a repair is repaired, and
// the scripts are checked again, until nothing with a repair is left.

#include "scenecheck/rules.h"
#include "scenecheck/script_check.h"

#include <cstddef>
#include <string>
#include <vector>

struct repaired_script {
    std::string before;      // as read
    std::string after;       // as repaired
    std::size_t repairs = 0; // edits made, besides a new encoding
    bool reencoded_from_utf16 = false;
    bool reencoded_from_windows_1252 = false;
    std::string not_reencoded; // why a UTF-16 file could not be made UTF-8
    // Per line of `before` (from 0): whether a repair that changes what
    // the story does touched it.
    std::vector<bool> unsafe_lines;
};

struct repaired_story {
    std::vector<repaired_script> scripts;
    std::vector<diagnostic> left; // what a check of the repaired scripts reports
};

// Repairs the scripts of one story (several when read as one), named
// `names` in diagnostics; repairs that change what the story does only
// when `unsafe`.
repaired_story repair_story(std::vector<std::string> scripts, const std::vector<std::string>& names,
                            const check_options& options, bool unsafe);
