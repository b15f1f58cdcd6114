/*
 * Indexes a script's scene names straight from its lines. split cuts a line at TABs into at most
 * four fields. index_line keeps lines whose second field starts with T, B or C. mention records
 * each field that read_scene_id accepts, under key_text, so equal scenes share a key. mentions_
 * grows line by line, and line_first_ marks where each line's share begins. defining_ and
 * definitions_ grow in step, one entry per valid own scene, and first_ keeps the earliest
 * definition of each key.
 */
#include "scenecheck/lsp/scene_index.h"

#include "common/java_syntax.h"

#include <algorithm>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\f';
}

// A field's bytes [begin, end) without the blanks around them.
void trim(std::string_view line, std::size_t& begin, std::size_t& end)
{
    while (begin < end && is_blank(line[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(line[end - 1])) {
        --end;
    }
}

// The fields of a line up to the first CR or NUL, as scene2java reads it:
// where each of the first four begins and ends.
struct line_parts {
    std::size_t begins[4]{};
    std::size_t ends[4]{};
    std::size_t count = 0;
};

line_parts split(std::string_view line)
{
    // Neither found gives npos, and the whole line is kept.
    line = line.substr(0, std::min(line.find('\r'), line.find('\0')));
    line_parts p;
    std::size_t begin = 0;
    // The fourth field ends at the next TAB; fields after it are ignored. For example "a\tb" gives
    // begins {0, 2} and ends {1, 3}.
    while (p.count < 4) {
        const std::size_t tab = line.find('\t', begin);
        p.begins[p.count] = begin;
        p.ends[p.count] = tab == std::string_view::npos ? line.size() : tab;
        ++p.count;
        if (tab == std::string_view::npos) {
            break;
        }
        begin = tab + 1;
    }
    return p;
}

} // namespace

scene_index::scene_index(const std::vector<std::string_view>& lines)
{
    // One more slot than lines, for the closing entry pushed after the loop.
    line_first_.reserve(lines.size() + 1);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        line_first_.push_back(mentions_.size());
        index_line(l, lines[l]);
    }
    // This closing entry lets line_first_[l + 1] bound the last line's mentions too.
    line_first_.push_back(mentions_.size());
}

void scene_index::mention(std::size_t l, std::string_view line, std::size_t begin, std::size_t end, bool defines)
{
    trim(line, begin, end);
    field_fault fault;
    const std::optional<scene_id> id = read_scene_id(line.substr(begin, end - begin), fault, {});
    if (id) {
        mentions_.push_back({l, begin, end, key_text(*id), defines});
    } else if (!defines && begin == end) {
        mentions_.push_back({l, begin, end, std::string(), false, true});
    }
}

void scene_index::index_line(std::size_t l, std::string_view line)
{
    const line_parts p = split(line);
    // An empty second field at the end of the line starts at line.size(), and gets no kind.
    const char kind = p.count >= 2 && p.begins[1] < line.size() ? line[p.begins[1]] : '\0';
    if (kind != 'T' && kind != 'B' && kind != 'C') {
        return;
    }
    const std::size_t own = mentions_.size();
    mention(l, line, p.begins[0], p.ends[0], true);
    // Only a valid own scene defines, so a definition's index matches its position in defining_.
    if (mentions_.size() > own) {
        defining_.push_back(own);
        const std::string_view text =
            kind != 'C' && p.count >= 4 ? line.substr(p.begins[3], p.ends[3] - p.begins[3]) : std::string_view();
        definitions_.push_back({l, kind, text});
        // try_emplace leaves an earlier definition of the same key in place.
        first_.try_emplace(mentions_[own].key, definitions_.size() - 1);
    }
    // With fewer than three fields there is no next scene or choice list.
    if (p.count < 3) {
        return;
    }
    if (kind != 'C') {
        mention(l, line, p.begins[2], p.ends[2], false);
        return;
    }
    // The choice list, item by item.
    for (std::size_t begin = p.begins[2];;) {
        const std::size_t comma = line.find(',', begin);
        // A comma beyond the field belongs to a later field. "1,2" yields "1" and "2", and "1,"
        // yields "1" and an empty item.
        const std::size_t end = comma == std::string_view::npos || comma > p.ends[2] ? p.ends[2] : comma;
        mention(l, line, begin, end, false);
        if (end == p.ends[2]) {
            break;
        }
        begin = end + 1;
    }
}

const scene_mention* scene_index::at(std::size_t line, std::size_t byte) const
{
    // The last entry of line_first_ is the closing one, so it names no line.
    if (line + 1 >= line_first_.size()) {
        return nullptr;
    }
    for (std::size_t i = line_first_[line]; i < line_first_[line + 1]; ++i) {
        if (byte >= mentions_[i].begin && byte <= mentions_[i].end) {
            return &mentions_[i];
        }
    }
    return nullptr;
}

const scene_definition* scene_index::definition(const std::string& key) const
{
    const auto found = first_.find(key);
    return found == first_.end() ? nullptr : &definitions_[found->second];
}

const scene_definition& scene_index::definition_of(std::size_t mention) const
{
    // defining_ is ascending. A mention listed there is found exactly, and its position indexes
    // definitions_.
    const auto found = std::lower_bound(defining_.begin(), defining_.end(), mention);
    return definitions_[static_cast<std::size_t>(found - defining_.begin())];
}
