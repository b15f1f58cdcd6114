#pragma once

// The rules scenecheck reports by, and one diagnostic as it is printed.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a rule is, beside its name: how grave, what an editor marks, and
// which repairs it has.
enum class severity : std::uint8_t { error, warning };
enum class mark : std::uint8_t { one_character, field };
enum class repairs : std::uint8_t { none, safe, unsafe, safe_or_unsafe };

enum class rule : std::uint8_t {
#define RULE(identifier, name, level, marks, repaired, summary) identifier,
#include "scenecheck/rules.def"
#undef RULE
};

struct rule_info {
    rule what;
    std::string_view name;
    severity level;
    mark marks;
    repairs repaired;
    std::string_view summary;
};

// The registry: every rule, in the order of rules.def.
inline constexpr rule_info rule_table[] = {
#define RULE(identifier, name, level, marks, repaired, summary)                                                        \
    {rule::identifier, name, severity::level, mark::marks, repairs::repaired, summary},
#include "scenecheck/rules.def"
#undef RULE
};
inline constexpr std::size_t rule_count = std::size(rule_table);

constexpr const rule_info& about(rule r)
{
    return rule_table[static_cast<std::size_t>(r)];
}
constexpr std::string_view rule_name(rule r)
{
    return about(r).name;
}
// Errors: the Java will not compile, or the story certainly breaks.
constexpr bool is_error(rule r)
{
    return about(r).level == severity::error;
}
std::optional<rule> rule_by_name(std::string_view name);

// The registry as --list-rules prints it: one rule a line, its name, its
// severity and its summary, TAB-separated.
std::string list_rules();
// The rules' names as the usage text gives them: the errors, then the
// warnings, wrapped to `width` columns.
std::string rule_names_wrapped(std::size_t width);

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
