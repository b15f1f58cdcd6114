// The rules of a line by its kind: open-block, too-many-choices,
// button-count, ignored-text, empty-image and missing-image, and where a
// line's text ends (a CR or a NUL).

#include "common/field_splitter.h"
#include "common/java_syntax.h"
#include "common/line_text.h"
#include "scenecheck/checker_inline.h"
#include "scenecheck/line_fields.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// A field's bytes, as a reference keeps them.
std::uint32_t width_of(std::string_view field)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(field.size(), UINT32_MAX));
}

// The repair of a line of CR-only line ends, from its first CR at `from`:
// each CR with more after it ends a line. The last stays before an LF, as
// in CR LF; at the end of the file (`last_line`) it is a line end too, so
// that no line of the repaired file ends in a lone CR.
std::vector<line_edit> cr_line_ends(std::string_view line, std::size_t from, bool last_line)
{
    std::vector<line_edit> ends;
    const std::size_t last = last_line ? line.size() : line.size() - 1;
    for (std::size_t at = from; at < last; ++at) {
        if (line[at] == '\r') {
            ends.push_back({at + 1, at + 2, "\n"});
        }
    }
    return ends;
}

// What a line whose kind is mistyped is told: what to write, when a kind
// is plainly meant.
std::string kind_message(std::string_view field, char meant, std::size_t blanks, std::size_t width)
{
    std::string message = "no known kind " + quoted(excerpt(field, 8)) +
                          ": only the first byte counts, and it must be T, B or C; the block is left open and the "
                          "Java will not compile";
    if (meant != '\0') {
        message += "; write ";
        message += meant;
        if (blanks > 0) {
            message += blanks == 1 ? ", without the blank before it" : ", without the blanks before it";
        }
        if (width > 1) {
            message += " (the kind is a full-width letter, as an input method types it)";
        }
    }
    return message;
}

// What a message adds when a list is separated by the commas an input
// method types (U+3001, U+FF0C), which split nothing.
std::string wide_commas(std::string_view list)
{
    for (const std::string_view comma : {std::string_view("\xE3\x80\x81"), std::string_view("\xEF\xBC\x8C")}) {
        if (list.find(comma) != std::string_view::npos) {
            return "; it is separated by '" + std::string(comma) + "', which is no comma to Java: write commas";
        }
    }
    return {};
}

// The choices as messages name them.
constexpr std::array<std::string_view, 3> choice_names{"the first choice", "the second choice", "the third choice"};

} // namespace

char meant_kind(std::string_view field, std::size_t& blanks, std::size_t& width)
{
    blanks = std::min(field.find_first_not_of(" \f"), field.size());
    const std::string_view rest = field.substr(blanks);
    width = 1;
    const char first = rest.empty() ? '\0' : rest[0];
    if (first == 'T' || first == 'B' || first == 'C') {
        return first;
    }
    if (first == 't' || first == 'b' || first == 'c') {
        return static_cast<char>(first - 'a' + 'A');
    }
    // The full-width letters an input method types (U+FF22, U+FF23, U+FF34
    // and their lower case): three bytes in UTF-8.
    width = 3;
    for (const auto& [written, kind] :
         {std::pair{"\xEF\xBC\xB4", 'T'}, std::pair{"\xEF\xBC\xA2", 'B'}, std::pair{"\xEF\xBC\xA3", 'C'},
          std::pair{"\xEF\xBD\x94", 'T'}, std::pair{"\xEF\xBD\x82", 'B'}, std::pair{"\xEF\xBD\x83", 'C'}}) {
        if (rest.starts_with(written)) {
            return kind;
        }
    }
    return '\0';
}

std::size_t script_checker::cut_text(char* text, std::size_t size, std::size_t line)
{
    // A CR or NUL ends the text; a CR that is the last byte is the usual
    // Windows line end.
    const std::size_t length = text_length(text, size);
    if (length < size && (text[length] == '\0' || length + 1 < size)) {
        const std::size_t lost = size - length - 1;
        const std::string_view after(text + length + 1, lost);
        const std::string bytes =
            lost == 1 ? std::string("byte after it is") : std::to_string(lost) + " bytes after it are";
        std::string message;
        std::vector<line_edit> line_ends;
        if (text[length] == '\r' && after.find('\r') != std::string_view::npos) {
            message = "this line holds more CRs: the file seems to have old Mac line ends (CR only), so it reads "
                      "as one line, and only the text up to the first CR is used; ";
            message += bytes + " ignored. Save it with LF or CR LF line ends";
            line_ends = cr_line_ends(std::string_view(text, size), length, input_ended_);
        } else {
            message = text[length] == '\r' ? "a CR" : "a NUL byte";
            message += " ends this line's text: the " + bytes + " ignored";
        }
        report(line, length + 1, rule::ignored_text, message, line_ends.empty() ? repair::none : repair::safe,
               line_ends);
    }
    text[length] = '\0';
    return length;
}

located_field script_checker::take_scene_id(const line_fields& l, scene_line& scene, std::uint64_t& cost)
{
    located_field id = l.f[0];
    if (l.count < 2) {
        // A line of blanks for TABs names its scene first: the rest is
        // said once, as its kind.
        std::array<line_edit, 4> separators{};
        if (blank_separators(l.text, l.end_column - 1, separators) > 0) {
            id.text = id.text.substr(0, separators[0].column - 1);
        }
    }
    scene.id_width = width_of(id.text);
    // A byte order mark in mid-file comes from joining files that each
    // begin with one; it is invisible in most editors.
    if (id.text.starts_with("\xEF\xBB\xBF")) {
        const std::array<line_edit, 1> delete_mark{{{1, 4, ""}}};
        report(l.line, 1, rule::bad_scene_id,
               "a byte order mark (U+FEFF, invisible in most editors) starts this line, as when files that each "
               "begin with one are joined with cat; javac rejects it: delete it",
               repair::safe, delete_mark);
        id = {id.text.substr(3), id.column + 3};
    }
    scene.scene = check_id(l.line, id.column, id.text, cost, "the scene identifier");
    check_encoding(l.line, l.f[0].column, l.f[0].text);
    return id;
}

void script_checker::check_fields(const line_fields& l, scene_line& scene, block_cost& cost)
{
    switch (scene.kind) {
    case 'T':
    case 'B':
        cost.bytes += check_next_scene(l);
        cost.bytes += scene.kind == 'T' ? check_text_scene(l) : check_button_scene(l);
        break;
    case 'C':
        check_choice_dispatch(l, cost);
        break;
    default:
        // Where a line of no kind leads is still plain when its next
        // scene is there: the scenes after it stay reachable.
        if (l.count >= 3) {
            field_fault fault;
            if (const std::optional<scene_id> next = read_scene_id(l.f[2].text, fault)) {
                story_.references.push_back({scene_of(*next, l.f[2].text), width_of(l.f[2].text), l.f[2].column});
            }
        }
        break;
    }
    scene.references = static_cast<std::uint32_t>(story_.references.size() - scene.first_reference);
}

void script_checker::check_kind_closely(const line_fields& l, scene_line& scene)
{
    const char kind = l.count >= 2 && !l.f[1].text.empty() ? l.f[1].text[0] : '\0';
    char meant = kind == 'T' || kind == 'B' || kind == 'C' ? kind : '\0';
    if (l.count < 2) {
        std::array<line_edit, 4> separators{};
        report(l.line, l.end_column, rule::open_block,
               blank_separators(l.text, l.end_column - 1, separators) > 0
                   ? "no kind: the line has no TAB, and its fields seem separated by blanks, as an editor that turns "
                     "TABs into spaces writes them; its block is left open and the Java will not compile: write a "
                     "TAB between fields"
                   : "no kind: the line has no TAB after the scene identifier, so its block is left open and the Java "
                     "will not compile; add a TAB and T, B or C");
    } else if (meant == '\0') {
        const std::string_view field = l.f[1].text;
        std::size_t blanks = 0;
        std::size_t width = 1;
        meant = meant_kind(field, blanks, width);
        const std::string message = kind_message(field, meant, blanks, width);
        const char letter[1] = {meant};
        const std::array<line_edit, 1> upper{
            {{l.f[1].column, l.f[1].column + blanks + width, std::string_view(letter, sizeof letter)}}};
        report(l.line, l.f[1].column, rule::open_block, message, meant != '\0' ? repair::safe : repair::none,
               meant != '\0' ? std::span<const line_edit>(upper) : std::span<const line_edit>());
    }
    // A mistyped kind is checked as what it plainly means, so that one
    // broken line does not cut the story after it.
    scene.kind = meant;
    const std::size_t needed = scene.kind == 'C' ? 3 : 4;
    if (scene.kind != '\0' && l.count < needed) {
        report_missing_field(l, scene.kind);
    }
    scene.complete = scene.kind != '\0' && l.count >= needed;
}

void script_checker::report_missing_field(const line_fields& l, char kind)
{
    const std::string_view missing = kind == 'C'   ? "field 3 (the choice list)"
                                     : l.count < 3 ? "field 3 (the next scene)"
                                     : kind == 'B' ? "field 4 (the button labels)"
                                                   : "field 4 (the text)";
    report(l.line, l.end_column, rule::open_block,
           "this " + kind_name(kind) + " has no " + std::string(missing) +
               ": its block is left open and the Java will not compile");
}

std::uint64_t script_checker::check_next_scene(const line_fields& l)
{
    if (l.count < 3) {
        return 0;
    }
    std::uint64_t cost = 0;
    const std::uint32_t next = check_id(l.line, l.f[2].column, l.f[2].text, cost, "the next scene");
    check_encoding(l.line, l.f[2].column, l.f[2].text);
    story_.references.push_back({next, width_of(l.f[2].text), l.f[2].column});
    return block_price::next_scene + cost;
}

void script_checker::check_more_fields(const line_fields& l, std::size_t uses, std::string_view kind)
{
    // Empty cells after the last one used (a row of a wider sheet) change
    // nothing: only a field with something in it is ignored text. The
    // split has put a NUL at the end of each field it looked at.
    const char* at = l.ends[uses - 1] + 1;
    const char* const end = l.text + (l.end_column - 1);
    std::size_t field = uses + 1;
    for (; at < end && (*at == '\t' || *at == '\0'); ++at) {
        ++field;
    }
    if (at >= end) {
        return;
    }
    static constexpr std::array<std::string_view, 6> words{"", "one", "two", "three", "four", "five"};
    report(l.line, static_cast<std::size_t>(at - l.text) + 1, rule::ignored_text,
           "a " + std::string(kind) + " uses " + std::string(words[uses]) + " fields: field " + std::to_string(field) +
               (field == uses + 1 ? " and any after it are" : ", and any after it, are") + " ignored");
}

void script_checker::check_image(const line_fields& l)
{
    const located_field& image = l.f[4];
    if (image.text.empty()) {
        // Deleting the TABs keeps the picture: the scene then sets none.
        // Only when nothing follows them, which would become the image.
        const std::size_t from = image.column - 1;
        const std::string_view rest(l.text + from - 1, l.end_column - from);
        const bool only_tabs = rest.find_first_not_of(std::string_view("\t\0", 2)) == std::string_view::npos;
        const std::array<line_edit, 1> delete_tabs{{{from, l.end_column, ""}}};
        report(l.line, image.column, rule::empty_image,
               "the image name is empty (the row ends in a TAB, as a spreadsheet writes an empty cell): "
               "'setImage( \"\" )' clears the picture the scene before showed; delete the TAB to keep that "
               "picture, or name an image",
               only_tabs ? repair::unsafe : repair::none,
               only_tabs ? std::span<const line_edit>(delete_tabs) : std::span<const line_edit>());
        return;
    }
    const bool literal = check_string(l.line, image.column, image.text, "the image name");
    check_encoding(l.line, image.column, image.text);
    if (!literal || options_.images.empty() || ignored(rule::missing_image)) {
        return;
    }
    // The player looks the name up by the string's value.
    const std::optional<std::string> name = string_value(image.text);
    std::string path = options_.images;
    path += '/';
    path += name.value_or(std::string());
    struct stat info { };
    if (!name || name->find('\0') != std::string::npos || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::string message = "the image " + quoted(excerpt(image.text, 40)) + " is not a file in " + options_.images +
                              ": the player will have no picture to show";
        if (name) {
            // One file that differs only in case or extension is what was meant.
            if (!image_folder_) {
                image_folder_.emplace(options_.images);
            }
            if (const std::string guess = image_folder_->guess(*name); !guess.empty()) {
                message += "; did you mean " + quoted(excerpt(guess, 40)) + "? " +
                           (lower_ascii(guess) == lower_ascii(*name)
                                ? "A name that differs in case is found on some systems and not on others"
                                : "It differs in its extension");
            }
        }
        report(l.line, image.column, rule::missing_image, message);
    }
}

std::uint64_t script_checker::check_text_scene(const line_fields& l)
{
    if (l.count < 4) {
        return 0;
    }
    check_cell(l, 3, "the text");
    if (options_.keep_texts) {
        kept_text_ = excerpt(l.f[3].text, 28);
    }
    std::uint64_t bytes = block_price::label + block_price::repaint_return;
    if (l.count >= 5) {
        bytes += block_price::image;
        check_image(l);
    }
    check_ignored_fields(l, 5, "text scene");
    return bytes;
}

std::uint64_t script_checker::check_button_scene(const line_fields& l)
{
    if (l.count < 4) {
        return 0;
    }
    const std::string_view all = l.f[3].text;
    check_cell(l, 3, "the button labels");
    if (options_.keep_texts) {
        kept_text_ = excerpt(all, 28);
    }
    std::size_t labels = 1;
    std::size_t start = 0;
    std::size_t fourth = 0; // where the fourth label starts
    for (std::size_t comma = all.find(','); comma != std::string_view::npos; comma = all.find(',', start)) {
        if (options_.keep_texts && labels <= 3) {
            kept_labels_[labels - 1] = excerpt(all.substr(start, comma - start), 24);
        }
        ++labels;
        start = comma + 1;
        if (labels == 4) {
            fourth = start;
        }
    }
    if (options_.keep_texts && labels <= 3) {
        kept_labels_[labels - 1] = excerpt(all.substr(start), 24);
    }
    if (labels > 3) {
        const std::string_view dropped = all.substr(fourth, all.find(',', fourth) - fourth);
        report(l.line, l.f[3].column + fourth, rule::button_count,
               "the button labels are " + std::to_string(labels) +
                   " comma-separated items, not three: the player shows one on each of its three buttons, so " +
                   (labels == 4 ? "the fourth, " + quoted(excerpt(dropped, 24)) + ", is not shown"
                    : labels == 5
                        ? "the fourth, " + quoted(excerpt(dropped, 24)) + ", and the one after it are not shown"
                        : "the fourth, " + quoted(excerpt(dropped, 24)) + ", and the " + std::to_string(labels - 4) +
                              " after it are not shown"));
    } else if (labels < 3) {
        report(l.line, l.f[3].column, rule::button_count,
               "the button labels are " + std::to_string(labels) +
                   " comma-separated items, not three: the player shows one on each of its three buttons, so " +
                   (labels == 1 ? "the second and the third have no label" : "the third has no label") +
                   wide_commas(all));
    }
    check_ignored_fields(l, 4, "button scene");
    return block_price::buttons + block_price::label + block_price::repaint_return;
}

void script_checker::check_choice_dispatch(const line_fields& l, block_cost& cost)
{
    if (l.count < 3) {
        return;
    }
    // The choice list, item by item, split the way scene2java splits it.
    char* item = l.starts[2];
    const std::size_t items = split_fields(item, l.f[2].text.size(), ',', nullptr, 0);
    cost.wide_extra = block_price::wide_dispatch;
    for (std::size_t i = 0; i < items; ++i) {
        const std::string_view target(item);
        const std::size_t column = l.f[2].column + static_cast<std::size_t>(item - l.starts[2]);
        std::uint64_t next_cost = 0;
        const std::uint32_t next =
            check_id(l.line, column, target, next_cost, i < 3 ? choice_names[i] : std::string_view("a choice"));
        check_encoding(l.line, column, target);
        cost.bytes += block_price::choice_item +
                      number_push_cost(static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX))) + next_cost;
        cost.wide_extra += block_price::wide_choice;
        if (i == 3) {
            // The repair drops the fourth item and those after it.
            const std::array<line_edit, 1> drop{{{column - 1, l.f[2].column + l.f[2].text.size(), ""}}};
            report(l.line, column, rule::too_many_choices,
                   "the choice list has " + std::to_string(items) +
                       " items, but there are three buttons: 'jb[ 3 ]' throws ArrayIndexOutOfBoundsException on "
                       "every click of this scene; keep three items",
                   repair::unsafe, drop);
        }
        // A story needs the first few; thousands more only cost memory.
        if (i < 64) {
            story_.references.push_back({next, width_of(target), column});
        }
        item = next_field(item);
    }
    if (items < 3) {
        report(l.line, l.f[2].column, rule::button_count,
               "the choice list has " + std::to_string(items) + " item" + (items == 1 ? "" : "s") +
                   ", fewer than the three buttons: a button without an item does nothing when pressed" +
                   wide_commas(l.f[2].text));
    }
    check_ignored_fields(l, 3, "choice dispatch");
}
