#include "scenesplit/block_reader.h"

#include "common/block_templates.h"
#include "common/byte_search.h"
#include "common/java_syntax.h"
#include "scenesplit/block_costs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

namespace t = templates;
using namespace block_costs;

constexpr std::string_view line_of(std::string_view text)
{
    text.remove_suffix(1); // every template ends with its line feed
    return text;
}

// Whether `line` is the template with a field in its placeholder, and which.
// The template is a parameter so that its sizes are constants: the
// comparisons then compile to a few loads, on the path every line takes.
template <const line_template& tmpl>
bool field_in(std::string_view line, std::string_view& field)
{
    constexpr std::string_view before = tmpl.before;
    constexpr std::string_view after = line_of(tmpl.after);
    if (line.size() < before.size() + after.size() || std::memcmp(line.data(), before.data(), before.size()) != 0 ||
        std::memcmp(line.data() + line.size() - after.size(), after.data(), after.size()) != 0) {
        return false;
    }
    field = line.substr(before.size(), line.size() - before.size() - after.size());
    return true;
}

// Whether `line` is the template's whole text.
template <const line_template& tmpl>
bool is(std::string_view line)
{
    constexpr std::string_view text = line_of(tmpl.before);
    return line.size() == text.size() && std::memcmp(line.data(), text.data(), text.size()) == 0;
}

// Lines without placeholders that follow each other in every block of a
// kind, joined at compile time so that they are compared in one go; a run
// that does not match is read again line by line, for the message.
template <const line_template&... tmpls>
struct line_run {
    static constexpr std::size_t size = (tmpls.before.size() + ...);
    static constexpr std::size_t lines = sizeof...(tmpls);
    static constexpr std::array<char, size> bytes = [] {
        std::array<char, size> joined{};
        std::size_t at = 0;
        ((std::copy(tmpls.before.begin(), tmpls.before.end(), joined.begin() + static_cast<std::ptrdiff_t>(at)),
          at += tmpls.before.size()),
         ...);
        return joined;
    }();
};

// Whether a name, as javac knows it, is one the split body declares (its
// classes $P1, $1_1, ... and their field sceneSplitRanOff): in the parts it
// would stand for that, not for the host's own.
bool declared_by_split_body(std::string_view key)
{
    const std::string_view first = key.substr(0, key.find('.'));
    if (first == "sceneSplitRanOff") {
        return true;
    }
    const auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (first.size() < 3 || first[0] != '$') {
        return false;
    }
    const std::size_t underscore = first.find('_');
    return first[1] == 'P' ? digits(first.substr(2))
                           : underscore != std::string_view::npos && digits(first.substr(1, underscore - 1)) &&
                                 digits(first.substr(underscore + 1));
}

enum class status { ok, need_more, refused };

// One reading of one block, line by line from the start of the input.
class block_parser {
public:
    block_parser(std::string_view input, bool at_end, std::uint64_t lines_before, std::uint64_t number,
                 std::string& fault, std::string& split_fault)
        : begin_(input.data()), p_(input.data()), end_(input.data() + input.size()), at_end_(at_end),
          lines_before_(lines_before), number_(number), fault_(fault), split_fault_(split_fault)
    {
    }

    status block();

    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(p_ - begin_); }
    [[nodiscard]] std::uint64_t lines() const { return lines_; }
    [[nodiscard]] const class_file_cost& cost() const { return cost_; }

private:
    status text_or_button_scene();
    status text_scene_end();
    status button_scene();
    status choice_dispatch();

    status line(std::string_view& line);
    // The same for a line with a text, which also counts the quotes,
    // backslashes, TABs and CRs in it: the template's own alone mean a
    // plain text.
    status text_line(std::string_view& line, std::size_t& marks);
    status add_text(std::string_view text, std::size_t marks);
    // What to answer when no whole line is left.
    [[gnu::noinline]] status no_line();
    template <const line_template& tmpl>
    status fixed(const class_file_cost& cost, const char* expected);
    template <typename run>
    bool skip(const class_file_cost& cost);
    template <const line_template& tmpl>
    status field(std::string_view& field, const char* expected);
    status scene(std::string_view id, const class_file_cost& cost);
    [[gnu::noinline]] status open_or_refuse(std::string_view line, const std::string& expected);
    [[gnu::noinline]] status refuse(std::string_view why, std::uint64_t line);
    // A refusal of what only the split cannot take.
    status refuse_split(std::string_view why, std::uint64_t line);

    const char* begin_;
    const char* p_;
    const char* end_;
    bool at_end_;
    std::uint64_t lines_before_;
    std::uint64_t number_;
    std::string& fault_;
    std::string& split_fault_;
    std::uint64_t lines_ = 0;
    class_file_cost cost_;
};

status block_parser::refuse(std::string_view why, std::uint64_t line)
{
    fault_ = "block " + std::to_string(number_) + " (line " + std::to_string(line) + " of the input): ";
    fault_ += why;
    return status::refused;
}

status block_parser::refuse_split(std::string_view why, std::uint64_t line)
{
    split_fault_ = why;
    return refuse(why, line);
}

// Takes the next whole line. Past the input's end, the block is left open.
status block_parser::line(std::string_view& line)
{
    const char* const line_feed = find_byte(p_, end_, '\n');
    if (line_feed == nullptr) {
        return no_line();
    }
    line = std::string_view(p_, static_cast<std::size_t>(line_feed - p_));
    p_ = line_feed + 1;
    ++lines_;
    return status::ok;
}

status block_parser::text_line(std::string_view& line, std::size_t& marks)
{
    const char* const line_feed = find_line_end_counting(p_, end_, marks);
    if (line_feed == nullptr) {
        return no_line();
    }
    line = std::string_view(p_, static_cast<std::size_t>(line_feed - p_));
    p_ = line_feed + 1;
    ++lines_;
    return status::ok;
}

// The marks (quotes, backslashes, TABs, CRs) of a line that holds a text,
// and none in the text: the template's own.
template <const line_template& tmpl>
constexpr std::size_t own_marks()
{
    const auto is_mark = [](char c) { return c == '"' || c == '\\' || c == '\t' || c == '\r'; };
    return static_cast<std::size_t>(std::count_if(tmpl.before.begin(), tmpl.before.end(), is_mark) +
                                    std::count_if(tmpl.after.begin(), tmpl.after.end(), is_mark));
}
constexpr std::size_t plain_text_marks = own_marks<t::text_label>();
static_assert(own_marks<t::text_image>() == plain_text_marks && own_marks<t::button_labels>() == plain_text_marks,
              "a text line's own marks are those of every text line");

status block_parser::add_text(std::string_view text, std::size_t marks)
{
    if (marks == plain_text_marks) {
        cost_ += plain_text_cost;
        return status::ok;
    }
    // Texts scene2java cannot write, or whose Java means other than its
    // bytes say: split, they could do otherwise than unsplit.
    if (const std::string_view why = add_text_cost_or_fault(text, cost_); !why.empty()) {
        return refuse_split(why, lines_before_ + lines_);
    }
    return status::ok;
}

status block_parser::no_line()
{
    if (!at_end_) {
        return status::need_more;
    }
    if (p_ != end_) {
        return refuse("the input ends inside a line: it was cut short", lines_before_ + lines_ + 1);
    }
    return refuse("left open at the end of the input: line " + std::to_string(number_) +
                      " of the script is cut short or has no kind (T, B or C)",
                  lines_before_ + lines_);
}

// A run of lines without placeholders, when they are all there as they
// should be; else nothing is taken.
template <typename run>
bool block_parser::skip(const class_file_cost& cost)
{
    if (static_cast<std::size_t>(end_ - p_) < run::size || !same_bytes<run::size>(p_, run::bytes.data())) {
        return false;
    }
    p_ += run::size;
    lines_ += run::lines;
    cost_ += cost;
    return true;
}

// A line without a placeholder: compared whole, line feed and all, in place.
template <const line_template& tmpl>
status block_parser::fixed(const class_file_cost& cost, const char* expected)
{
    constexpr std::string_view text = tmpl.before;
    if (static_cast<std::size_t>(end_ - p_) >= text.size() && same_bytes<text.size()>(p_, text.data())) {
        p_ += text.size();
        ++lines_;
        cost_ += cost;
        return status::ok;
    }
    std::string_view other;
    const status s = line(other);
    return s == status::ok ? open_or_refuse(other, expected) : s;
}

template <const line_template& tmpl>
status block_parser::field(std::string_view& field, const char* expected)
{
    std::string_view other;
    const status s = line(other);
    if (s != status::ok) {
        return s;
    }
    return field_in<tmpl>(other, field) ? status::ok : open_or_refuse(other, expected);
}

status block_parser::scene(std::string_view id, const class_file_cost& cost)
{
    // A scene is an int literal or a name, as the checker reads them: any
    // other Java there could do anything, and be any size.
    field_fault fault;
    const std::optional<scene_id> read = read_scene_id(id, fault, "the scene");
    if (!read) {
        return refuse(fault.message, lines_before_ + lines_);
    }
    if (!read->number && declared_by_split_body(read->name_key)) {
        return refuse_split("the scene '" + std::string(id) +
                                "' stands for a name that the split body declares itself ($P1, $1_1, ..., "
                                "sceneSplitRanOff): rename it",
                            lines_before_ + lines_);
    }
    cost_ += cost;
    add_scene_id_cost_fast(id, cost_);
    return status::ok;
}

// A line other than the one expected: the next block's opening line means
// this block was left open.
status block_parser::open_or_refuse(std::string_view line, const std::string& expected)
{
    std::string_view field;
    if (field_in<t::open_block>(line, field)) {
        return refuse("left open: the next block begins here, so line " + std::to_string(number_) +
                          " of the script is cut short or has no kind (T, B or C)",
                      lines_before_ + lines_);
    }
    return refuse("not what scene2java writes: " + expected, lines_before_ + lines_);
}

status block_parser::block()
{
    std::string_view l;
    std::string_view f;
    status s = line(l);
    if (s != status::ok) {
        return s;
    }
    if (!field_in<t::open_block>(l, f)) {
        return refuse(R"(not what scene2java writes: a block begins with "if( m_scene == " and ends with " ){")",
                      lines_before_ + lines_);
    }
    if ((s = scene(f, open_cost)) != status::ok || (s = line(l)) != status::ok) {
        return s;
    }
    if (field_in<t::text_next_scene>(l, f)) {
        s = scene(f, next_scene_cost);
        return s == status::ok ? text_or_button_scene() : s;
    }
    if (field_in<t::choice_test>(l, f) && f == "0") {
        return choice_dispatch();
    }
    return open_or_refuse(l, R"(after the opening line comes "m_scene = ...;" or the test of button 0)");
}

status block_parser::text_or_button_scene()
{
    std::string_view l;
    std::string_view f;
    std::size_t marks = 0;
    const status s = text_line(l, marks);
    if (s != status::ok) {
        return s;
    }
    if (field_in<t::text_label>(l, f)) {
        cost_ += set_text_cost;
        const status text = add_text(f, marks);
        return text == status::ok ? text_scene_end() : text;
    }
    if (is<t::button_show_0>(l)) {
        cost_ += visible_cost;
        return button_scene();
    }
    return open_or_refuse(l, R"(after "m_scene = ...;" comes the label's setText or the buttons' setVisible)");
}

// After the label: the image, perhaps, then repaint, return and the brace.
status block_parser::text_scene_end()
{
    std::string_view l;
    std::string_view f;
    std::size_t marks = 0;
    status s = text_line(l, marks);
    if (s != status::ok) {
        return s;
    }
    if (field_in<t::text_image>(l, f)) {
        cost_ += set_image_cost;
        if (const status image = add_text(f, marks); image != status::ok) {
            return image;
        }
        if (skip<line_run<t::text_repaint, t::text_return, t::text_close>>(plus(repaint_cost, return_cost))) {
            return status::ok;
        }
        s = fixed<t::text_repaint>(repaint_cost, R"(expected "repaint();")");
    } else if (is<t::text_repaint>(l)) {
        cost_ += repaint_cost;
        if (skip<line_run<t::text_return, t::text_close>>(return_cost)) {
            return status::ok;
        }
    } else {
        s = open_or_refuse(l, R"(expected "repaint();")");
    }
    if (s == status::ok) {
        s = fixed<t::text_return>(return_cost, R"(expected "return;")");
    }
    return s == status::ok ? fixed<t::text_close>({}, "expected the block's closing brace") : s;
}

// After button 0 shown: the other two, the labels, repaint, return, brace.
status block_parser::button_scene()
{
    std::string_view f;
    status s = status::ok;
    if (!skip<line_run<t::button_show_1, t::button_show_2>>(plus(visible_cost, visible_cost)) &&
        (s = fixed<t::button_show_1>(visible_cost, "expected button 1 shown")) == status::ok) {
        s = fixed<t::button_show_2>(visible_cost, "expected button 2 shown");
    }
    std::string_view l;
    std::size_t marks = 0;
    if (s == status::ok && (s = text_line(l, marks)) == status::ok &&
        (field_in<t::button_labels>(l, f) || (s = open_or_refuse(l, "expected the buttons' setText")) == status::ok)) {
        cost_ += set_text_cost;
        if (const status labels = add_text(f, marks); labels != status::ok) {
            return labels;
        }
        if (skip<line_run<t::button_repaint, t::button_return, t::button_close>>(plus(repaint_cost, return_cost))) {
            return status::ok;
        }
        s = fixed<t::button_repaint>(repaint_cost, R"(expected "repaint();")");
    }
    if (s == status::ok) {
        s = fixed<t::button_return>(return_cost, R"(expected "return;")");
    }
    return s == status::ok ? fixed<t::button_close>({}, "expected the block's closing brace") : s;
}

// After the test of button 0: each choice's scene and hidden buttons, then
// the next test, numbered one by one, or the block's end.
status block_parser::choice_dispatch()
{
    for (std::uint64_t choice = 0;; ++choice) {
        cost_ += choice_test_cost;
        cost_ += {0, 0, choice > largest_short ? 1U : 0U};
        std::string_view f;
        status s = field<t::choice_next_scene>(f, "expected the scene the choice leads to");
        if (s == status::ok) {
            s = scene(f, next_scene_cost);
        }
        constexpr const char* hidden = "expected the buttons hidden after a choice";
        constexpr class_file_cost hides = plus(plus(visible_cost, visible_cost), visible_cost);
        if (s == status::ok &&
            !skip<line_run<t::choice_hide_0, t::choice_hide_1, t::choice_hide_2, t::choice_end_test>>(hides) &&
            (s = fixed<t::choice_hide_0>(visible_cost, hidden)) == status::ok &&
            (s = fixed<t::choice_hide_1>(visible_cost, hidden)) == status::ok &&
            (s = fixed<t::choice_hide_2>(visible_cost, hidden)) == status::ok) {
            s = fixed<t::choice_end_test>({}, "expected the end of the choice's test");
        }
        std::string_view l;
        if (s != status::ok || (s = line(l)) != status::ok) {
            return s;
        }
        if (is<t::choice_close>(l)) {
            return status::ok;
        }
        char number[24];
        const auto written = std::to_chars(number, number + sizeof number, choice + 1);
        const std::string_view next(number, static_cast<std::size_t>(written.ptr - number));
        if (!field_in<t::choice_test>(l, f) || f != next) {
            return open_or_refuse(l,
                                  "expected the test of button " + std::string(next) + " or the block's closing brace");
        }
    }
}

} // namespace

// Flattened: the reading of a block is one function, its state in
// registers; only the paths that refuse are calls.
[[gnu::flatten, gnu::noinline]] parse_step block_reader::parse_line_by_line(std::string_view input, bool at_end)
{
    if (input.empty()) {
        return parse_step::need_more;
    }
    split_fault_.clear();
    block_parser reading(input, at_end, lines_, number_, fault_, split_fault_);
    switch (reading.block()) {
    case status::ok:
        size_ = reading.size();
        cost_ = reading.cost();
        lines_ += reading.lines();
        ++blocks_;
        return parse_step::block;
    case status::need_more:
        return parse_step::need_more;
    case status::refused:
        break;
    }
    return parse_step::refused;
}
