#pragma once

// What scenecheck's commands share, and the commands: check, map, repair
// (--fix and --diff), and the language server (--lsp). Each takes the
// files of one story.

#include "common/output_buffer.h"
#include "scenecheck/cli/options.h"
#include "scenecheck/rules.h"
#include "scenecheck/script_check.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class outcome { clean, failed, unreadable };

// What a run has found, for its closing count.
struct tally {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t files = 0;
};

void put(output_buffer& out, std::string_view text);
// A file as messages name it.
std::string shown_name(const std::string& file);
// The edits of a diagnostic's repair, when it is one to show.
void put_fixes(output_buffer& out, const std::string& name, const diagnostic& d, bool unsafe);
// Reads the files of a story into the checker, their names as messages
// give them into `names`; false when one could not be read (said why).
bool read_story(std::span<const std::string> files, script_checker& checker, std::vector<std::string>& names);

// Checks files as one story and writes its diagnostics.
outcome check_story(std::span<const std::string> files, const settings& s, output_buffer& out, tally& count);
// Draws the story the files make (--map).
outcome map_story(std::span<const std::string> files, const settings& s, output_buffer& out);
// Repairs the files of one story (--fix), or shows the repairs (--diff).
outcome repair_files(std::span<const std::string> files, const settings& s, output_buffer& out, tally& count);
// Serves an editor until it says exit (--lsp); the exit status.
int serve_editor();
