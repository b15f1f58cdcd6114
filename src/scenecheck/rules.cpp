#include "rules.h"

#include <array>
#include <charconv>

namespace {

constexpr std::array<std::string_view, rule_count> rule_names{"open-block",
                                                              "bad-scene-id",
                                                              "bad-string",
                                                              "encoding",
                                                              "undefined-scene",
                                                              "too-many-choices",
                                                              "header-row",
                                                              "not-tab-separated",
                                                              "spreadsheet-quotes",
                                                              "method-too-large",
                                                              "duplicate-scene",
                                                              "unreachable-scene",
                                                              "buttons-without-choice",
                                                              "choice-without-buttons",
                                                              "button-count",
                                                              "ignored-text",
                                                              "empty-image",
                                                              "missing-image"};

std::size_t index_of(rule r)
{
    return static_cast<std::size_t>(r);
}

} // namespace

std::string_view rule_name(rule r)
{
    return rule_names[index_of(r)];
}

std::optional<rule> rule_by_name(std::string_view name)
{
    for (std::size_t i = 0; i < rule_count; ++i) {
        if (rule_names[i] == name) {
            return static_cast<rule>(i);
        }
    }
    return std::nullopt;
}

bool is_error(rule r)
{
    switch (r) {
    case rule::open_block:
    case rule::bad_scene_id:
    case rule::bad_string:
    case rule::encoding:
    case rule::undefined_scene:
    case rule::too_many_choices:
    case rule::header_row:
    case rule::not_tab_separated:
    case rule::spreadsheet_quotes:
    case rule::method_too_large:
        return true;
    default:
        return false;
    }
}

std::string format_diagnostic(std::string_view file, const diagnostic& d)
{
    const std::string_view label = is_error(d.what) ? " error: " : " warning: ";
    const std::string_view name = rule_name(d.what);
    std::string line;
    line.reserve(file.size() + 48 + d.message.size() + name.size());
    line.append(file);
    line += ':';
    if (d.line != 0) {
        for (const std::size_t value : {d.line, d.column}) {
            char number[24]; // room for any std::size_t
            line.append(number, std::to_chars(number, number + sizeof number, value).ptr);
            line += ':';
        }
    }
    line.append(label);
    line.append(d.message);
    line.append(" [");
    line.append(name);
    line.append("]\n");
    return line;
}

std::string kind_name(char kind)
{
    switch (kind) {
    case 'T':
        return "text scene";
    case 'B':
        return "button scene";
    case 'C':
        return "choice dispatch";
    default:
        return "line of no kind";
    }
}
