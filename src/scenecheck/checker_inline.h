#pragma once

// The checker's hot paths, inline wherever they run (the reading of lines
// and the rules of lines): every field that names a scene or holds a text
// passes here, and most need no more than these few tests. What is rare
// (a fault, a quoted cell, a mistyped kind) is out of line.

#include "common/java_syntax.h"
#include "scenecheck/line_fields.h"
#include "scenecheck/script_check.h"

// A field without the blanks around it (all of it when it is only blanks).
inline std::string_view trim_blanks(std::string_view field)
{
    const std::size_t begin = field.find_first_not_of(" \f");
    const std::size_t end = field.find_last_not_of(" \f");
    return begin == std::string_view::npos ? field : field.substr(begin, end - begin + 1);
}

inline std::uint32_t script_checker::number_scene(std::int32_t value)
{
    // A line's scene is often the one the line before leads to.
    if (value == last_number_.first && last_number_.second != no_scene) {
        return last_number_.second;
    }
    const auto next = static_cast<std::uint32_t>(story_.scenes.size());
    const std::uint32_t scene = numbers_.find_or_add(value, next);
    if (scene == next) {
        story_.scenes.push_back({SIZE_MAX, value, true});
    }
    last_number_ = {value, scene};
    return scene;
}

// Inline: every field that names a scene comes here, and most identifiers
// are plain decimal numbers, found without the rest.
inline std::uint32_t script_checker::check_id(std::size_t line, std::size_t column, std::string_view field,
                                              std::uint64_t& cost, std::string_view what)
{
    if (std::int32_t value = 0; plain_decimal(field, value)) {
        cost = number_push_cost(value);
        return number_scene(value);
    }
    return check_other_id(line, column, field, cost, what);
}

// Inline: most texts hold neither quote nor backslash, and are short.
inline bool script_checker::check_string(std::size_t line, std::size_t column, std::string_view field,
                                         std::string_view what)
{
    return (!holds_quote_or_backslash(field) && field.size() <= java_string_most_bytes / 3 * 2) ||
           check_string_closely(line, column, field, what);
}

// Inline: most lines are UTF-8 throughout, and then no field needs a look.
inline void script_checker::check_encoding(std::size_t line, std::size_t column, std::string_view field)
{
    if (check_fields_encoding_) {
        check_field_encoding(line, column, field);
    }
}

// Inline: most cells are not quoted.
inline void script_checker::check_cell(const line_fields& l, std::size_t field, std::string_view what)
{
    const located_field& f = l.f[field];
    if (f.text.starts_with('"') && !check_quoted_cell(l, field, what)) {
        return;
    }
    if (const std::size_t first = quote_or_backslash_at(f.text);
        first != f.text.size() || f.text.size() > java_string_most_bytes / 3 * 2) {
        check_text_closely(l.line, f.column, f.text, what, first);
    }
    check_encoding(l.line, f.column, f.text);
}

// Inline: most lines have a kind as written, and the fields it needs.
inline void script_checker::check_kind(const line_fields& l, scene_line& scene)
{
    const char kind = l.count >= 2 && !l.f[1].text.empty() ? l.f[1].text[0] : '\0';
    if ((kind == 'T' || kind == 'B' || kind == 'C') && l.count >= (kind == 'C' ? 3U : 4U)) {
        scene.kind = kind;
        scene.complete = true;
        return;
    }
    check_kind_closely(l, scene);
}

// Inline: most lines have no field beyond those their kind uses.
inline void script_checker::check_ignored_fields(const line_fields& l, std::size_t uses, std::string_view kind)
{
    if (l.count > uses) {
        check_more_fields(l, uses, kind);
    }
}
