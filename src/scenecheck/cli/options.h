#pragma once

// scenecheck's command line: what it asks for, read once.

#include "common/output_buffer.h"
#include "scenecheck/script_check.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct settings {
    check_options check;
    bool werror = false;
    bool map = false;
    bool one_story = false;
    bool fix = false;
    bool diff = false;
    bool unsafe_fixes = false;
    bool fixits = false;
    bool lsp = false;
    std::string around; // with --map: the scene whose neighbourhood is drawn
    std::size_t depth = 3;
    bool depth_given = false;
    std::vector<std::string> files;
};

// Reads the command line; an exit status when the run ends here (after
// --help, --version or --list-rules, or a bad option, said on standard
// error).
std::optional<int> parse(int argc, char** argv, settings& s, output_buffer& out);
