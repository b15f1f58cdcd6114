#pragma once

// Where a document names its scenes, as the checker read it: each line's
// own scene, its next scene and its choices, by the scene each is (010 and
// 8 are one), for the editor's hover, definition, references, rename,
// completion and outline. Nothing is read here but the bytes of a field
// the checker located.

#include "scenecheck/lsp/document.h"
#include "scenecheck/script_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct scene_mention {
    std::size_t line;    // from 0
    std::size_t begin;   // bytes in the line, blanks around left out
    std::size_t end;     //
    std::uint32_t scene; // no_scene for an empty next scene or choice
    bool defines;        // the line's own scene, not one it leads to
    [[nodiscard]] bool empty() const { return scene == no_scene; }
};

// The index in story::lines of a document line (from 0), or SIZE_MAX
// when the checker read no scene there.
std::size_t story_line_of(const story& s, std::size_t line);

// The mention that a line's own scene is, when its identifier is valid.
std::optional<scene_mention> own_mention(const story& s, std::size_t index, const document& d);

// Calls `take(mention)` for each mention of story line `index`, its own
// scene first; an empty next scene or choice is one, one that is no valid
// identifier is none.
template <class Take>
void for_each_mention(const story& s, std::size_t index, const document& d, Take take);

// The mention at a byte of a line, or none; a field left empty counts
// where the field stands.
std::optional<scene_mention> mention_at(const story& s, const document& d, std::size_t line, std::size_t byte);

// The text of a line's scene (its labels for a button scene); empty for a
// choice dispatch or a line without that field.
std::string_view scene_text(const story& s, const scene_line& l, const document& d);

// A field's bytes [begin, end) of a line without the blanks around them.
void trim_blanks(std::string_view line, std::size_t& begin, std::size_t& end);

template <class Take>
void for_each_mention(const story& s, std::size_t index, const document& d, Take take)
{
    const scene_line& l = s.lines[index];
    if (const std::optional<scene_mention> own = own_mention(s, index, d)) {
        take(*own);
    }
    const std::size_t line = l.line - 1;
    const std::string_view text = line < d.lines() ? d.line(line) : std::string_view();
    for (const scene_reference& r : s.next_of(l)) {
        std::size_t begin = std::min(r.column - 1, text.size());
        std::size_t end = std::min(begin + r.width, text.size());
        trim_blanks(text, begin, end);
        if (r.scene != no_scene || begin == end) {
            take(scene_mention{line, begin, end, begin == end ? no_scene : r.scene, false});
        }
    }
}
