// What spreadsheets write that is not a scene script: a file in UTF-16, a
// file separated by commas or semicolons, a header row, and cells in
// quotes. Each is said once, where it begins, instead of as the faults of
// every line it spoils.

#include "scenecheck/script_check.h"

#include "common/java_syntax.h"
#include "scenecheck/line_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// How a field stands to a spreadsheet's quoting: not quoted, a quoted cell
// that ends in the field, or one that goes on in the lines after it.
enum class quoting { none, closed, open };

// Where a quoted cell's text, from `from` on, closes: at a quote that is
// not doubled (inside, a quote is written twice); npos when it goes on.
std::size_t closing_quote(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != '"') {
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '"') {
            ++i;
            continue;
        }
        return i;
    }
    return std::string_view::npos;
}

quoting spreadsheet_cell(std::string_view field)
{
    if (field.empty() || field[0] != '"') {
        return quoting::none;
    }
    const std::size_t closes = closing_quote(field, 1);
    if (closes == std::string_view::npos) {
        return quoting::open;
    }
    return closes + 1 == field.size() ? quoting::closed : quoting::none;
}

// Whether a line reads as a scene: an identifier, a TAB and a kind.
bool looks_like_scene(const char* text, std::size_t size)
{
    const void* tab = std::memchr(text, '\t', size);
    if (tab == nullptr) {
        return false;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(tab) - text);
    field_fault fault;
    // A kind as written, or quoted as a spreadsheet quotes every text cell.
    const std::size_t kind_at = at + 3 < size && text[at + 1] == '"' && text[at + 3] == '"' ? at + 2 : at + 1;
    const char kind = kind_at < size ? text[kind_at] : '\0';
    std::string_view id(text, at);
    if (kind_at == at + 2 && id.size() >= 2 && id.front() == '"' && id.back() == '"') {
        id = id.substr(1, id.size() - 2);
    }
    return (kind == 'T' || kind == 'B' || kind == 'C') && read_scene_id(id, fault);
}

// A short field of words, as a column's name is.
bool column_name(std::string_view field)
{
    return !field.empty() && field.size() <= 32 && std::all_of(field.begin(), field.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr(" _#./()-", c) != nullptr;
    });
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A cell a spreadsheet writes bare when it quotes text: a number.
bool numeric_cell(std::string_view cell)
{
    if (cell.starts_with('-')) {
        cell.remove_prefix(1);
    }
    return !cell.empty() &&
           std::all_of(cell.begin(), cell.end(),
                       [](char c) {
                           return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-';
                       }) &&
           cell[0] >= '0' && cell[0] <= '9';
}

// What a quoted cell (quotes included) holds, written as the inside of a
// Java string: each doubled quote is one quote, escaped unless the cell
// escapes it already (after an odd run of backslashes). Never longer than
// the cell's inside.
void cell_as_java(std::string_view cell, std::string& out)
{
    out.clear();
    std::size_t backslashes = 0;
    for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
        if (cell[i] == '"') {
            if (backslashes % 2 == 0) {
                out += '\\';
            }
            out += '"';
            ++i; // its double
            backslashes = 0;
            continue;
        }
        backslashes = cell[i] == '\\' ? backslashes + 1 : 0;
        out += cell[i];
    }
}

constexpr std::string_view quoted_file_message =
    "every text cell of this file is in double quotes, each quote inside doubled, as a spreadsheet saves a sheet "
    "when it quotes text cells; scene2java copies the quotes into the Java, and javac rejects them: save the sheet "
    "without quoting text (or repair the file: each cell taken out of its quotes, each quote inside written \\\"); "
    "its lines are checked here as they read with their cells out of their quotes";

// The same, when some cells were bare text after all: then a quote the
// repair takes away may be the author's own.
constexpr std::string_view partly_quoted_message =
    "the text cells of this file's first line are in double quotes, each quote inside doubled, as a spreadsheet "
    "saves a sheet when it quotes text cells, but some cells after it are bare text: scene2java copies the quotes "
    "into the Java, and javac rejects them; save the sheet without quoting text (or repair the file: each cell "
    "taken out of its quotes, each quote inside written \\\"); its lines are checked here as they read with their "
    "cells out of their quotes";

constexpr std::string_view header_message =
    "this looks like a header row (the names of the columns), but scene2java reads every line, this one too, as a "
    "scene: delete it; the lines after it are checked as if it were not there";

} // namespace

bool script_checker::take_utf16(const char* text, std::size_t size, std::size_t line)
{
    if (file_.lines != 1 || !utf16_order_of(std::string_view(text, size))) {
        return false;
    }
    file_.utf16 = true;
    report(line, 1, rule::encoding,
           "this file is in UTF-16 (what spreadsheets save as \"Unicode Text\"), and scene2java reads UTF-8: save it "
           "as tab-separated text in UTF-8; the rest of the file is not checked",
           repair::safe);
    push_quiet_line(line);
    story_.lines.back().faulty = true;
    return true;
}

void script_checker::note_separators(const char* text, std::size_t size)
{
    if (file_.tab_seen || size == 0) {
        return;
    }
    if (std::memchr(text, '\t', size) != nullptr) {
        file_.tab_seen = true;
        return;
    }
    if (file_.every_line_blank_separated) {
        note_blank_separators(text, size);
    }
    if (std::memchr(text, ',', size) == nullptr) {
        if (std::memchr(text, ';', size) == nullptr) {
            file_.every_line_separated = false;
        } else {
            file_.separator = ';';
        }
    }
    ++file_.separated_lines;
}

namespace {

// The names a picture file ends in.
constexpr std::array<std::string_view, 6> picture_extensions{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};

// Of a text scene whose fields are separated by blanks: whether an image
// name follows its text (from `from` on), where two blanks or more stand
// before a last word that names a picture file; `edit` puts a TAB there.
bool image_after_text(const char* text, std::size_t size, std::size_t from, line_edit& edit)
{
    std::size_t end = size;
    while (end > from && (text[end - 1] == '\r' || text[end - 1] == ' ')) {
        --end;
    }
    std::size_t begin = end;
    while (begin > from && text[begin - 1] != ' ') {
        --begin;
    }
    std::size_t gap = begin;
    while (gap > from && text[gap - 1] == ' ') {
        --gap;
    }
    std::string name(text + begin, end - begin);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const bool picture = std::any_of(std::begin(picture_extensions), std::end(picture_extensions),
                                     [&](std::string_view e) { return name.size() > e.size() && name.ends_with(e); });
    if (!picture || gap <= from || begin - gap < 2) {
        return false;
    }
    edit = {gap + 1, begin + 1, "\t"};
    return true;
}

} // namespace

std::size_t blank_separators(const char* text, std::size_t size, std::array<line_edit, 4>& separators)
{
    // A scene, a kind of one letter and a next scene, each after blanks;
    // for a text or button scene, the text after more blanks.
    std::size_t found = 0;
    std::size_t at = 0;
    const auto word = [&] {
        const std::size_t from = at;
        while (at < size && text[at] != ' ' && text[at] != '\r') {
            ++at;
        }
        return at - from;
    };
    const auto blanks = [&] {
        const std::size_t from = at;
        while (at < size && text[at] == ' ') {
            ++at;
        }
        if (at > from && at < size && text[at] != '\r') {
            separators.at(found++) = {from + 1, at + 1, "\t"};
            return true;
        }
        return false;
    };
    const std::size_t id = word();
    const bool scene_and_kind = id > 0 && blanks() && word() == 1 && blanks() && word() > 0;
    const char kind = scene_and_kind ? text[separators[0].end_column - 1] : '\0';
    if (kind != 'T' && kind != 'B' && kind != 'C') {
        return 0;
    }
    if (kind != 'C' && blanks() && kind == 'T' && image_after_text(text, size, at, separators.at(found))) {
        ++found;
    }
    return found;
}

void script_checker::note_blank_separators(const char* text, std::size_t size)
{
    std::array<line_edit, 4> separators{};
    const std::size_t found = blank_separators(text, size, separators);
    if (found == 0) {
        file_.every_line_blank_separated = false;
        return;
    }
    if (file_.blank_separators == SIZE_MAX) {
        file_.blank_separators = next_number_++;
    }
    keep_edits(file_.blank_separators, line_number_, std::span<const line_edit>(separators.data(), found));
}

void script_checker::end_separated_file()
{
    const bool blank_separated = !file_.tab_seen && file_.every_line_blank_separated && file_.separated_lines > 0;
    if (file_.blank_separators != SIZE_MAX && (!blank_separated || ignored(rule::blank_separated))) {
        const std::size_t owner = file_.blank_separators;
        std::erase_if(held_edits_, [owner](const held_edit& e) { return e.owner == owner; });
    }
    if (blank_separated && !file_.utf16) {
        if (ignored(rule::blank_separated)) {
            return;
        }
        held_.resize(file_.first_held);
        for (std::size_t i = file_.first_index; i < story_.lines.size(); ++i) {
            story_.lines[i].quiet = true;
        }
        hold(story_.file_starts.back(), 1, rule::blank_separated,
             "this file has no TAB, and each line begins with a scene, a kind and a next scene separated by blanks, "
             "as an editor that turns TABs into spaces saves it; scene2java needs a TAB between fields: keep TABs as "
             "TABs (turn off the editor's \"expand tabs\" or \"insert spaces\"); the repair puts a TAB in place of "
             "the blanks before each line's text, and before an image name that ends a text after two blanks or "
             "more; its lines are not checked one by one",
             repair::unsafe, file_.blank_separators);
        return;
    }
    if (file_.utf16 || file_.tab_seen || !file_.every_line_separated || file_.separated_lines == 0 ||
        ignored(rule::not_tab_separated)) {
        return;
    }
    // Every line of it is one open block: said once for the file.
    held_.resize(file_.first_held);
    for (std::size_t i = file_.first_index; i < story_.lines.size(); ++i) {
        story_.lines[i].quiet = true;
    }
    const std::string separated = file_.separator == ';' ? "a semicolon" : "a comma";
    hold(story_.file_starts.back(), 1, rule::not_tab_separated,
         "this file has no TAB, and every line holds " + separated +
             ": it looks saved as CSV, and scene2java needs a TAB between fields; save it as tab-separated text "
             "(\"Text (Tab delimited)\"); its lines are not checked one by one");
}

bool script_checker::take_header(const line_fields& l)
{
    if (file_.lines != 1 || l.count < 2) {
        return false;
    }
    const std::string_view id = l.f[0].text;
    const std::string_view kind = l.f[1].text;
    bool column_names = true;
    for (std::size_t i = 0; i < l.count && i < line_fields::used; ++i) {
        column_names = column_names && (column_name(l.f[i].text) || (i >= 3 && l.f[i].text.empty()));
    }
    if (!column_names || !(is_letter(id[0]) || id[0] == '#') || kind.size() < 2 ||
        !std::all_of(kind.begin(), kind.end(), is_letter) || (l.count >= 3 && !is_letter(l.f[2].text[0]))) {
        // Column names in any language or with symbols (番号, #, K) are no
        // scene line either: a first line of no kind, no number where the
        // scene stands, may be a header, which the lines after it tell.
        std::int32_t number = 0;
        std::size_t blanks = 0;
        std::size_t width = 0;
        if (l.count >= 3 && !kind.empty() && kind[0] != 'T' && kind[0] != 'B' && kind[0] != 'C' &&
            meant_kind(kind, blanks, width) == '\0' && !plain_decimal(id, number)) {
            header_candidates_.push_back(story_.lines.size());
        }
        return false;
    }
    if (kind[0] == 'T' || kind[0] == 'B' || kind[0] == 'C') {
        // A scene by its kind: a header only if the story says so too.
        header_candidates_.push_back(story_.lines.size());
        return false;
    }
    const std::array<line_edit, 1> delete_line{{{1, line_edit::whole_line, ""}}};
    report(l.line, 1, rule::header_row, header_message, repair::unsafe, delete_line);
    push_quiet_line(l.line);
    story_.lines.back().faulty = true;
    return true;
}

void script_checker::hold_headers(const std::vector<std::size_t>& confirmed)
{
    const story& s = story_;
    // What was held of each header line goes, and the header row comes in
    // its place: in place, one pass to drop and one from the end to insert,
    // in line order.
    std::size_t dropping = 0;
    std::erase_if(held_, [&](const held_diagnostic& h) {
        while (dropping < confirmed.size() && s.lines[confirmed[dropping]].line < h.line) {
            ++dropping;
        }
        return dropping < confirmed.size() && s.lines[confirmed[dropping]].line == h.line;
    });
    if (!ignored(rule::header_row)) {
        // Numbered, and their edits kept, in line order, as the edits are
        // looked up by number.
        const std::size_t first_number = next_number_;
        const std::array<line_edit, 1> delete_line{{{1, line_edit::whole_line, ""}}};
        for (const std::size_t c : confirmed) {
            keep_edits(next_number_++, s.lines[c].line, delete_line);
        }
        std::size_t from = held_.size();
        held_.resize(from + confirmed.size());
        std::size_t to = held_.size();
        for (std::size_t k = confirmed.size(); k-- > 0;) {
            const std::size_t line = s.lines[confirmed[k]].line;
            while (from > 0 && held_[from - 1].line > line) {
                held_[--to] = held_[--from];
            }
            held_[--to] = {line,
                           1,
                           held_messages_.size(),
                           first_number + k,
                           static_cast<std::uint32_t>(header_message.size()),
                           rule::header_row,
                           repair::unsafe};
        }
        held_messages_.append(header_message);
    }
}

bool script_checker::header_confirmed(std::size_t c, const std::vector<bool>& referred) const
{
    const story& s = story_;
    const scene_line& l = s.lines[c];
    // Nothing leads to it, and where it leads no line defines.
    const bool leads_nowhere = l.references == 1 && s.references[l.first_reference].scene != no_scene &&
                               s.definition(s.references[l.first_reference].scene) == nullptr;
    if (l.kind != '\0') {
        return l.scene != no_scene && !referred[l.scene] && leads_nowhere;
    }
    // A line of no kind: a header when nothing leads to it, it leads to
    // no scene a line defines, and the line after it is a scene.
    const bool leads_to_a_scene = l.references == 1 && s.references[l.first_reference].scene != no_scene &&
                                  s.definition(s.references[l.first_reference].scene) != nullptr;
    const bool scene_after =
        c + 1 < s.lines.size() && s.lines[c + 1].kind != '\0' && s.lines[c + 1].scene != no_scene &&
        !s.lines[c + 1].quiet &&
        std::find(s.file_starts.begin(), s.file_starts.end(), s.lines[c + 1].line) == s.file_starts.end();
    return (l.scene == no_scene || !referred[l.scene]) && !leads_to_a_scene && scene_after;
}

void script_checker::confirm_headers()
{
    story& s = story_;
    if (header_candidates_.empty()) {
        return;
    }
    std::vector<bool> referred(s.scenes.size(), false);
    for (const scene_reference& r : s.references) {
        if (r.scene != no_scene) {
            referred[r.scene] = true;
        }
    }
    // Which candidates are headers. Each is judged on its own: one that is
    // confirmed changes only where its own scene is first defined, and a
    // scene another candidate leads to is referred, so never confirmed.
    std::vector<std::size_t> confirmed;
    std::copy_if(header_candidates_.begin(), header_candidates_.end(), std::back_inserter(confirmed),
                 [&](std::size_t c) { return header_confirmed(c, referred); });
    if (confirmed.empty()) {
        return;
    }
    hold_headers(confirmed);
    // The scenes they seemed to define are defined where their first other
    // line defines them, if any does.
    std::vector<bool> redefined(s.scenes.size(), false);
    for (const std::size_t c : confirmed) {
        scene_line& l = s.lines[c];
        if (l.scene != no_scene) {
            redefined[l.scene] = true;
            s.scenes[l.scene].first_definition = SIZE_MAX;
        }
        l.references = 0;
        l.scene = no_scene;
        l.kind = '\0';
        l.complete = false;
        l.quiet = true;
        l.faulty = true;
    }
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const std::uint32_t scene = s.lines[i].scene;
        if (scene != no_scene && redefined[scene] && s.scenes[scene].first_definition == SIZE_MAX) {
            s.scenes[scene].first_definition = i;
        }
    }
}

bool script_checker::take_quoted_file(const line_fields& l)
{
    file_.quoting_decided = true;
    // The kind is the cell that tells: a script's is a bare letter.
    if (ignored(rule::spreadsheet_quotes) || l.count < 2 || spreadsheet_cell(l.f[1].text) != quoting::closed) {
        return false;
    }
    const std::string_view id = l.f[0].text;
    if (spreadsheet_cell(id) != quoting::closed && !numeric_cell(id)) {
        return false;
    }
    file_.quoted_cells = hold(l.line, 1, rule::spreadsheet_quotes, quoted_file_message, repair::safe);
    return true;
}

void script_checker::unquote_cells(line_fields& l)
{
    // Every cell of the line has its repair; those the rules read are read
    // as what they hold, in place: no shorter than that, and at the same
    // columns (but after a quote the cell escapes already).
    char* const end = l.text + (l.end_column - 1);
    char* cell = l.text;
    for (std::size_t i = 0; cell <= end; ++i) {
        const bool looked_at = i < l.count && i < line_fields::used;
        const std::size_t size =
            looked_at ? l.f[i].text.size() : static_cast<std::size_t>(std::find(cell, end, '\t') - cell);
        const std::string_view text(cell, size);
        const std::size_t column = static_cast<std::size_t>(cell - l.text) + 1;
        switch (spreadsheet_cell(text)) {
        case quoting::closed: {
            cell_as_java(text, unquoted_);
            const std::array<line_edit, 1> unquote{{{column, column + size, unquoted_}}};
            keep_edits(file_.quoted_cells, l.line, unquote);
            if (looked_at) {
                std::copy(unquoted_.begin(), unquoted_.end(), cell + 1);
                cell[1 + unquoted_.size()] = '\0';
                l.starts[i] = cell + 1;
                l.f[i] = {std::string_view(cell + 1, unquoted_.size()), column + 1};
            }
            break;
        }
        case quoting::open:
            break; // a cell with line breaks, which the rules report
        case quoting::none:
            file_.quoted_consistently = file_.quoted_consistently && (text.empty() || numeric_cell(text));
            break;
        }
        cell += size + 1;
    }
}

void script_checker::end_quoted_file()
{
    if (file_.quoted_cells == SIZE_MAX) {
        return;
    }
    // Safe only when no cell of the file was bare text: then no quote
    // taken away can be one the author wrote.
    if (file_.quoted_consistently) {
        return;
    }
    for (std::size_t k = file_.first_held; k < held_.size(); ++k) {
        if (held_[k].number == file_.quoted_cells) {
            held_[k].repairable = repair::unsafe;
            held_[k].message_at = held_messages_.size();
            held_[k].message_size = static_cast<std::uint32_t>(partly_quoted_message.size());
            held_messages_.append(partly_quoted_message);
        }
    }
}

bool script_checker::check_quoted_cell(const line_fields& l, std::size_t field, std::string_view what)
{
    const located_field& f = l.f[field];
    switch (spreadsheet_cell(f.text)) {
    case quoting::closed: {
        // Unquoted, with each doubled quote written \": what the cell
        // holds. A cell with no quote inside may be a quotation the author
        // wrote, which the repair would take away.
        const std::string_view inside = f.text.substr(1, f.text.size() - 2);
        std::string unquoted;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            unquoted += inside[i] == '"' ? '\\' : inside[i];
            if (inside[i] == '"') {
                unquoted += '"';
                ++i; // its double
            }
        }
        const std::array<line_edit, 1> unquote{{{f.column, f.column + f.text.size(), unquoted}}};
        report(l.line, f.column, rule::spreadsheet_quotes,
               std::string(what) +
                   ": this cell is in double quotes, each quote inside it doubled, as a spreadsheet quotes a cell "
                   "when it saves it; scene2java copies the quotes into the Java string, and javac rejects them: "
                   "save the sheet without quoting text, and write \\\" for a double quote in a text",
               inside.find('"') != std::string_view::npos ? repair::safe : repair::unsafe, unquote);
        return false;
    }
    case quoting::open:
        // Perhaps a cell with line breaks: the lines after it tell.
        cell_ = {story_.lines.size(), f.column, held_.size(), 0};
        break;
    case quoting::none:
        break;
    }
    return true;
}

bool script_checker::continues_cell(const char* text, std::size_t size)
{
    if (cell_.index == SIZE_MAX) {
        return false;
    }
    if (looks_like_scene(text, size)) {
        end_cell();
        return false;
    }
    ++cell_.more_lines;
    if (closing_quote(std::string_view(text, size), 0) != std::string_view::npos) {
        end_cell();
    }
    return true;
}

void script_checker::end_cell()
{
    const quoted_cell cell = cell_;
    cell_ = quoted_cell{};
    if (cell.index == SIZE_MAX || cell.more_lines == 0 || ignored(rule::spreadsheet_quotes)) {
        return;
    }
    // Its faults as a text are the spreadsheet's quotes and line breaks.
    const std::size_t line = story_.lines[cell.index].line;
    const auto from = held_.begin() + static_cast<std::ptrdiff_t>(cell.first_held);
    held_.erase(std::remove_if(from, held_.end(),
                               [&](const held_diagnostic& h) {
                                   return h.line == line && h.what == rule::bad_string && h.column >= cell.column;
                               }),
                held_.end());
    const std::string lines = cell.more_lines == 1
                                  ? "the line after it continues it"
                                  : "the " + std::to_string(cell.more_lines) + " lines after it continue it";
    hold(line, cell.column, rule::spreadsheet_quotes,
         "this cell begins with a double quote that does not close on its line, and " + lines +
             ": that is how a spreadsheet saves a cell with line breaks in it, and scene2java reads each of those "
             "lines as a scene of its own; put the cell's text on one line (write \\n for a line break) and save "
             "the sheet without quoting text");
}
