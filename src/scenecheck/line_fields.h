#pragma once

// One line of a script split into the fields the rules look at.

#include "scenecheck/script_check.h"

#include <array>
#include <cstddef>
#include <string_view>

// A field where it stands in the line.
struct located_field {
    std::string_view text;
    std::size_t column; // from 1
};

// One line's fields where they stand; the first five are all any kind uses.
struct line_fields {
    static constexpr std::size_t used = 5;
    std::size_t line;
    char* text;
    std::size_t count;
    char* ends[used];
    char* starts[used];
    located_field f[used];
    std::size_t end_column; // just past the text
};

// What a mistyped kind plainly means: a kind in lower case, after blanks,
// or in full width; 0 when nothing plain. `blanks` says how many stand
// before it, `width` how many bytes it takes.
char meant_kind(std::string_view field, std::size_t& blanks, std::size_t& width);

// Of a line with no TAB: the blanks that stand where TABs belong, when it
// begins with a scene, a kind of one letter and a next scene separated by
// blanks (and, for a text or button scene, the text after more, and for a
// text scene an image name after two blanks or more); how many (2 to 4),
// or 0 when the line does not read so.
std::size_t blank_separators(const char* text, std::size_t size, std::array<line_edit, 4>& separators);
