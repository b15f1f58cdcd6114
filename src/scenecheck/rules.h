#pragma once

// The rules scenecheck reports by, and one diagnostic as it is printed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class rule : std::uint8_t {
    open_block,
    bad_scene_id,
    bad_string,
    encoding,
    undefined_scene,
    too_many_choices,
    header_row,
    not_tab_separated,
    spreadsheet_quotes,
    method_too_large,
    duplicate_scene,
    unreachable_scene,
    buttons_without_choice,
    choice_without_buttons,
    button_count,
    ignored_text,
    empty_image,
    missing_image,
};
inline constexpr std::size_t rule_count = 18;

std::string_view rule_name(rule r);
std::optional<rule> rule_by_name(std::string_view name);
// Errors: the Java will not compile, or the story certainly breaks.
bool is_error(rule r);

// Whether a fault has a repair, and whether that repair keeps what the
// story does (safe) or changes it (unsafe: applied only when asked).
enum class repair : std::uint8_t { none, safe, unsafe };

// Whether a repair is made: a safe one always, an unsafe one when asked.
inline bool repair_wanted(repair r, bool unsafe)
{
    return r == repair::safe || (r == repair::unsafe && unsafe);
}

// One edit of a repair: the bytes from (line, column) up to, not
// including, (end_line, end_column) are replaced by `text`. Lines and
// columns count as a diagnostic's do; a whole line is deleted from its
// column 1 to column 1 of the next.
struct fix {
    std::size_t line;
    std::size_t column;
    std::size_t end_line;
    std::size_t end_column;
    std::string text;
};

struct diagnostic {
    std::size_t line;   // from 1, in its file; 0 for the story as a whole
    std::size_t column; // from 1: the byte offset in the line plus one
    rule what;
    std::string message;
    std::size_t file = 0; // which of the files read as one story
    repair repairable = repair::none;
    // The edits of its repair. None while repairable when the repair
    // re-encodes the whole file, which no edit of its lines can say.
    std::vector<fix> fixes;
    // A second place it speaks of, in the same file (0: none), and what
    // that place is.
    std::size_t related_line = 0;
    std::string related_note;
};

// One diagnostic as editors read it: "FILE:LINE:COLUMN: error: MESSAGE
// [RULE]" and a line feed ("FILE: ..." for the story as a whole). A fault
// with a repair says so before the rule.
std::string format_diagnostic(std::string_view file, const diagnostic& d);

// One edit as editors parse it: fix-it:"FILE":{LINE:COL-LINE:COL}:"TEXT"
// and a line feed, the file and the text escaped as C strings are.
std::string format_fix(std::string_view file, const fix& f);

// "text scene", "button scene", "choice dispatch" for 'T', 'B', 'C'.
std::string kind_name(char kind);
