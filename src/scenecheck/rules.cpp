/*
 * Turns the rule registry `rule_table` into text for users and editors. It looks rules up by name,
 * lists them one per line, and wraps their names for the usage text. It also formats one
 * diagnostic and one fix-it edit as a line each. No output ends without a line feed, so callers
 * can join the results directly.
 */
#include "scenecheck/rules.h"

#include <algorithm>
#include <array>
#include <charconv>

std::optional<rule> rule_by_name(std::string_view name)
{
    // A linear search on the exact name that returns the first match, or nullopt when no rule has
    // that name.
    const auto* found =
        std::find_if(std::begin(rule_table), std::end(rule_table), [&](const rule_info& r) { return r.name == name; });
    return found == std::end(rule_table) ? std::nullopt : std::optional<rule>(found->what);
}

std::string list_rules()
{
    std::string out;
    for (const rule_info& r : rule_table) {
        out.append(r.name);
        out += '\t';
        out.append(r.level == severity::error ? "error" : "warning");
        out += '\t';
        out.append(r.summary);
        out += '\n';
    }
    return out;
}

std::string rule_names_wrapped(std::size_t width)
{
    std::string out = "Rules:";
    std::size_t line_start = 0;
    const auto add = [&](std::string_view word) {
        // Wraps when the current line's length, plus a separating space, plus the word would pass
        // `width`. For example, with width 20 and 18 bytes already on the line, a 2-byte word
        // gives 18+1+2=21, so it starts a new line. A word longer than `width` is never split.
        if (out.size() - line_start + 1 + word.size() > width) {
            out += '\n';
            line_start = out.size();
        } else {
            out += ' ';
        }
        out.append(word);
    };
    // Each level is one run: all errors and then all warnings, kept in table order.
    for (const severity level : {severity::error, severity::warning}) {
        std::string_view last;
        for (const rule_info& r : rule_table) {
            if (r.level != level) {
                continue;
            }
            // Each name is held back one step so that the level's last name gets the closing
            // suffix instead of a comma. A level with no rules adds its suffix alone.
            if (!last.empty()) {
                add(std::string(last) + ',');
            }
            last = r.name;
        }
        add(std::string(last) + (level == severity::error ? " (errors);" : " (warnings)."));
    }
    out += '\n';
    return out;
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
            // `to_chars` writes no terminator, and its returned `ptr` marks where the digits end.
            line.append(number, std::to_chars(number, number + sizeof number, value).ptr);
            line += ':';
        }
    }
    line.append(label);
    line.append(d.message);
    // A diagnostic with `repair::none` adds no note.
    if (d.repairable == repair::safe) {
        line.append(" (--fix repairs this)");
    } else if (d.repairable == repair::unsafe) {
        line.append(" (--fix --unsafe-fixes repairs this, and changes what the story does)");
    }
    line.append(" [");
    line.append(name);
    line.append("]\n");
    return line;
}

namespace {

// A C string's inside: backslash and quote escaped, bytes that are not
// printable ASCII as three octal digits.
void append_escaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += '\\';
            // Three octal digits of the byte, so a TAB (9) becomes \011.
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        }
    }
}

void append_number(std::string& out, std::size_t value)
{
    char number[24]; // room for any std::size_t
    out.append(number, std::to_chars(number, number + sizeof number, value).ptr);
}

} // namespace

std::string format_fix(std::string_view file, const fix& f)
{
    std::string line = "fix-it:\"";
    append_escaped(line, file);
    line += "\":{";
    append_number(line, f.line);
    line += ':';
    append_number(line, f.column);
    line += '-';
    append_number(line, f.end_line);
    line += ':';
    append_number(line, f.end_column);
    line += "}:\"";
    append_escaped(line, f.text);
    line += "\"\n";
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
    // Any other byte, lower case included, lands here.
    default:
        return "line of no kind";
    }
}
