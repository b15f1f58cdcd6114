/*
 * Prints the story map: the files are read with texts kept, finish runs with every diagnostic
 * dropped, and write_story_map draws the result, cut to the scenes near --around when given.
 */
#include "scenecheck/cli/command.h"
#include "scenecheck/story_map.h"

#include <cstdio>

outcome map_story(std::span<const std::string> files, const settings& s, output_buffer& out)
{
    check_options options = s.check;
    options.keep_texts = true;
    script_checker checker(options);
    std::vector<std::string> names;
    const bool unreadable = !read_story(files, checker, names);
    if (names.empty()) {
        return outcome::unreadable;
    }
    checker.finish([](void*, const diagnostic&) {}, nullptr);
    map_view view;
    view.depth = s.depth;
    if (!s.around.empty()) {
        const std::optional<std::uint32_t> centre = checker.defined_scene(s.around);
        if (!centre) {
            std::fprintf(stderr, "scenecheck: --around: no line defines scene '%s'\n", s.around.c_str());
            return outcome::unreadable;
        }
        view.around = *centre;
    }
    // One file gives the graph its name; several are called story.
    write_story_map(checker.result(), names.size() == 1 ? names.front() : std::string("story"), out, view);
    return unreadable ? outcome::unreadable : outcome::clean;
}
