// The rules of what a text shows its reader when it compiles: path-escapes
// (a Windows path whose backslashes Java reads as escapes) and
// blank-escape (a TAB or a CR, which the player shows as a blank).

#include "common/java_syntax.h"
#include "scenecheck/checker_inline.h"
#include "scenecheck/text_paths.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The edits that write a path's backslashes twice, at `column`.
std::vector<line_edit> path_edits(std::string_view field, const text_path& path, std::size_t column)
{
    const std::vector<path_insertion> insertions = path_repair(field, path);
    std::vector<line_edit> edits(insertions.size());
    std::transform(insertions.begin(), insertions.end(), edits.begin(), [column](const path_insertion& p) {
        return line_edit{column + p.at, column + p.at, p.backslashes == 1 ? "\\" : "\\\\"};
    });
    return edits;
}

// The first backslash from `first` on that may stand in a path or make a
// \t: most backslashes in texts escape a quote, and only one with a
// letter, a digit or another backslash after it may. npos when none.
std::size_t escape_worth_a_look(std::string_view field, std::size_t first)
{
    std::size_t at = first < field.size() && field[first] == '\\' ? first : field.find('\\', first);
    while (at != std::string_view::npos && (at + 1 == field.size() || field[at + 1] == '"' || field[at + 1] == '\'')) {
        at = field.find('\\', at + 2);
    }
    return at;
}

std::string path_shown(std::string_view field, const text_path& path)
{
    return quoted(excerpt(field.substr(path.begin, path.end - path.begin), 60));
}

} // namespace

void script_checker::check_text_closely(std::size_t line, std::size_t column, std::string_view field,
                                        std::string_view what, std::size_t first)
{
    const std::size_t backslash = escape_worth_a_look(field, first);
    if (backslash != std::string_view::npos && !(ignored(rule::path_escapes) && ignored(rule::bad_string))) {
        paths_ = written_paths(field, backslash);
    }
    check_string_closely(line, column, field, what);
    for (const text_path& path : paths_) {
        if (path.invalid_escape) {
            continue; // said as bad-string, with the path's repair
        }
        const std::vector<line_edit> edits = path_edits(field, path, column);
        report(line, column + path.first_escape, rule::path_escapes,
               std::string(what) + (what == "the button labels" ? " hold" : " holds") + " the path " +
                   path_shown(field, path) + ", and Java reads its backslashes as escapes (" +
                   escapes_named(field, path) +
                   "), so the reader sees other words: write each backslash of a path twice",
               repair::unsafe, edits);
    }
    if (backslash != std::string_view::npos && !ignored(rule::blank_escape)) {
        check_blank_escapes(line, column, field, what, backslash);
    }
    paths_.clear();
}

void script_checker::check_blank_escapes(std::size_t line, std::size_t column, std::string_view field,
                                         std::string_view what, std::size_t from)
{
    // A \t or \r outside a path: an escape, not a backslash written twice.
    for (std::size_t at = from; at != std::string_view::npos && at + 1 < field.size(); at = field.find('\\', at + 2)) {
        const char c = field[at + 1];
        const bool in_path =
            std::any_of(paths_.begin(), paths_.end(), [at](const text_path& p) { return at >= p.begin && at < p.end; });
        if ((c != 't' && c != 'r') || in_path) {
            continue;
        }
        const bool labels = what == "the button labels";
        report(line, column + at, rule::blank_escape,
               std::string(what) + ": \\" + c + " is " + (c == 't' ? "a TAB" : "a CR") +
                   (labels ? ", and a button shows its label on one line, with no tab stop or line end"
                           : ", and the player's label is HTML, which shows it as a blank like any other, not as a "
                             "TAB or a line end (a line break is \\n)"));
    }
}

bool script_checker::take_path_fault(std::size_t line, std::size_t column, std::string_view field, std::size_t at,
                                     std::string_view what, std::string_view message)
{
    const auto path =
        std::find_if(paths_.begin(), paths_.end(), [at](const text_path& p) { return at >= p.begin && at < p.end; });
    if (path == paths_.end() || !path->invalid_escape) {
        return false;
    }
    // Doubling this backslash alone would leave the path's other escapes:
    // the repair writes every backslash of the path twice, and is unsafe,
    // as one of them may be meant (a \n for a line break). When it is the
    // path's only one, it is the plain repair.
    const std::vector<line_edit> edits = path_edits(field, *path, column);
    if (edits.size() == 1) {
        return false;
    }
    report(line, column + at, rule::bad_string,
           std::string(what) + ": " + std::string(message) + "; it stands in the path " + path_shown(field, *path) +
               ": write each backslash of a path twice",
           repair::unsafe, edits);
    return true;
}
