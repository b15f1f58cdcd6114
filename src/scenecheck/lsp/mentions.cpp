/*
 * Finds where a line names its scenes, from the positions the checker recorded in a story.
 * story_line_of maps a document line to its entry in story::lines. own_mention and
 * for_each_mention turn an entry's recorded columns into trimmed byte ranges of the document's
 * line. mention_at picks the range under a cursor. scene_text cuts the text field that follows the
 * next scene.
 */
#include "scenecheck/lsp/mentions.h"

#include "common/line_text.h"

#include <algorithm>

namespace {

bool is_blank(char c)
{
    // Tab is not a blank: it separates fields, and scene_text cuts at it.
    return c == ' ' || c == '\f';
}

} // namespace

void trim_blanks(std::string_view line, std::size_t& begin, std::size_t& end)
{
    while (begin < end && is_blank(line[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(line[end - 1])) {
        --end;
    }
}

std::size_t story_line_of(const story& s, std::size_t line)
{
    const auto found = std::lower_bound(s.lines.begin(), s.lines.end(), line + 1,
                                        [](const scene_line& l, std::size_t number) { return l.line < number; });
    return found == s.lines.end() || found->line != line + 1 ? SIZE_MAX
                                                             : static_cast<std::size_t>(found - s.lines.begin());
}

std::optional<scene_mention> own_mention(const story& s, std::size_t index, const document& d)
{
    const scene_line& l = s.lines[index];
    // A story line past the document's end has no text to point into.
    if (l.scene == no_scene || l.line - 1 >= d.lines()) {
        return std::nullopt;
    }
    const std::string_view text = d.line(l.line - 1);
    std::size_t begin = 0;
    // The own scene is the first id_width bytes, clamped to the line.
    std::size_t end = std::min<std::size_t>(l.id_width, text.size());
    // A byte order mark before it is no part of the name.
    if (text.substr(0, end).starts_with("\xEF\xBB\xBF")) {
        begin = 3;
    }
    // Trimming after the mark is skipped, so blanks between the mark and the name are left out
    // too.
    trim_blanks(text, begin, end);
    return scene_mention{l.line - 1, begin, end, l.scene, true};
}

std::optional<scene_mention> mention_at(const story& s, const document& d, std::size_t line, std::size_t byte)
{
    const std::size_t index = story_line_of(s, line);
    if (index == SIZE_MAX) {
        return std::nullopt;
    }
    std::optional<scene_mention> found;
    for_each_mention(s, index, d, [&](const scene_mention& m) {
        // The first match wins. The end is inclusive, so a cursor just after a name still finds
        // it, and an empty field (begin == end) is found at its position.
        if (!found && byte >= m.begin && byte <= m.end) {
            found = m;
        }
    });
    return found;
}

std::string_view scene_text(const story& s, const scene_line& l, const document& d)
{
    // front() below needs at least one reference, and only T and B lines carry text.
    if ((l.kind != 'T' && l.kind != 'B') || !l.complete || l.references == 0 || l.line - 1 >= d.lines()) {
        return {};
    }
    // The text is the field after the next scene, up to the next TAB or
    // the end of the line's text.
    const scene_reference& next = s.next_of(l).front();
    std::string_view text = d.line(l.line - 1);
    text = line_text(text);
    // column counts from 1, so column 5 and width 3 put the scene at bytes 4 to 7; the +1 skips
    // the TAB after it, giving 8. A short line gives an empty view.
    const std::size_t at = std::min(next.column - 1 + next.width + 1, text.size());
    // With no further TAB, npos - at exceeds the rest, and substr takes it all.
    return text.substr(at, text.find('\t', at) - at);
}
