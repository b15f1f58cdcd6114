#pragma once

// Where a script names its scenes: each line's own scene, its next scene and
// its choices, each by the scene it is (010 and 8 are one scene), for the
// editor's hover, definition, references, rename, completion and outline.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct scene_mention {
    std::size_t line;  // from 0
    std::size_t begin; // bytes in the line, blanks around left out
    std::size_t end;
    std::string key;    // the scene, as the checker compares scenes
    bool defines;       // the line's own scene, not one it leads to
    bool empty = false; // an empty next scene or choice, for completion
};

// A line that defines a scene.
struct scene_definition {
    std::size_t line;
    char kind;             // 'T', 'B', 'C'
    std::string_view text; // the text or labels; empty for a dispatch
};

class scene_index {
public:
    // Indexes each line of a script given as its lines.
    explicit scene_index(const std::vector<std::string_view>& lines);

    [[nodiscard]] const std::vector<scene_mention>& mentions() const { return mentions_; }
    // The mention at a byte of a line, or null; a field left empty counts
    // where the field stands.
    [[nodiscard]] const scene_mention* at(std::size_t line, std::size_t byte) const;
    // The first line that defines a scene, or null.
    [[nodiscard]] const scene_definition* definition(const std::string& key) const;
    // Every line that defines a scene, in order, with the mention it is.
    [[nodiscard]] const std::vector<std::size_t>& defining_mentions() const { return defining_; }
    [[nodiscard]] const scene_definition& definition_of(std::size_t mention) const;

private:
    void index_line(std::size_t l, std::string_view line);
    // A field [begin, end) of line l that names a scene, when it does.
    void mention(std::size_t l, std::string_view line, std::size_t begin, std::size_t end, bool defines);

    std::vector<scene_mention> mentions_;
    std::vector<std::size_t> defining_;                  // indices into mentions_
    std::vector<scene_definition> definitions_;          // one per defining mention
    std::unordered_map<std::string, std::size_t> first_; // key: index into definitions_
    std::vector<std::size_t> line_first_;                // per line: its first mention
};
