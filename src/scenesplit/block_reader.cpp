#include "block_reader.h"

#include "block_templates.h"

#include <charconv>
#include <limits>

namespace t = templates;

enum class block_reader::expect : unsigned char {
    open,             // a block's opening line
    first,            // the next scene of a text or button scene, or the first choice test
    text_or_buttons,  // the label's text, or the first button shown
    image_or_repaint, // a text scene's image, or its repaint
    repaint,
    return_,
    close,
    show_1,
    show_2,
    labels,
    choice_next, // the scene a choice leads to
    hide_0,
    hide_1,
    hide_2,
    end_test,      // the end of a choice test
    test_or_close, // the next choice test, or the dispatch's end
};

namespace {

using expect = block_reader::expect;

std::string_view line_of(std::string_view text)
{
    text.remove_suffix(1); // every template ends with its line feed
    return text;
}

bool is(std::string_view line, const line_template& tmpl)
{
    return line == line_of(tmpl.before);
}

// Whether `line` is the template with a field in its placeholder, and which.
bool field_in(std::string_view line, const line_template& tmpl, std::string_view& field)
{
    const std::string_view after = line_of(tmpl.after);
    if (line.size() < tmpl.before.size() + after.size() || !line.starts_with(tmpl.before) || !line.ends_with(after)) {
        return false;
    }
    field = line.substr(tmpl.before.size(), line.size() - tmpl.before.size() - after.size());
    return true;
}

// What each line costs (see class_file_cost): a branch is 8 bytes at most,
// an invoke 5, a getfield or putfield 3, an array load or small constant 1.
constexpr std::uint64_t branch = 8;
constexpr std::uint64_t invoke = 5;
constexpr std::uint64_t field_access = 3;
// The m_scene test: load m_scene, the scene, compare and branch.
constexpr class_file_cost open_cost{field_access + branch, 1, 0};
// m_scene = scene: the host, the scene, putfield.
constexpr class_file_cost next_scene_cost{field_access, 1, 0};
// setText( jl0 or jb, text ): the host twice, a getfield, the text, invoke.
constexpr class_file_cost set_text_cost{field_access + invoke, 2, 0};
constexpr class_file_cost set_image_cost{invoke, 1, 0};
constexpr class_file_cost repaint_cost{invoke, 1, 0};
constexpr class_file_cost return_cost{1, 0, 0};
// jb[ i ].setVisible( b ): getfield jb, i, aaload, b, invoke.
constexpr class_file_cost visible_cost{field_access + 3 + invoke, 1, 0};
// e.getSource() == jb[ i ]: e (a captured local, no dearer than the host),
// invoke, getfield jb, i (sipush or ldc_w), aaload, compare and branch.
constexpr class_file_cost choice_test_cost{invoke + field_access + 3 + 1 + branch, 2, 0};
// Past sipush, a button number is an Integer constant.
constexpr std::uint64_t largest_short = std::numeric_limits<std::int16_t>::max();

class_file_cost plus(class_file_cost a, const class_file_cost& b)
{
    a += b;
    return a;
}

// Whether a scene identifier could name what the split body declares (its
// classes SceneSplit... and their field sceneSplitRanOff), which would hide
// the host's own name inside the parts.
bool names_split_body(std::string_view id)
{
    for (std::size_t at = id.find("ceneSplit"); at != std::string_view::npos; at = id.find("ceneSplit", at + 1)) {
        if (at > 0 && (id[at - 1] == 'S' || id[at - 1] == 's')) {
            return true;
        }
    }
    return false;
}

} // namespace

read_step block_reader::refuse(std::string_view why)
{
    fault_ = "block " + std::to_string(blocks_) + " (line " + std::to_string(lines_) + " of the input): ";
    fault_ += why;
    return read_step::refused;
}

read_step block_reader::accept_scene(std::string_view line, std::string_view id, const class_file_cost& cost,
                                     expect next)
{
    if (names_split_body(id)) {
        return refuse("the scene '" + std::string(id) +
                      "' may stand for a name that the split body declares itself (SceneSplit..., "
                      "sceneSplitRanOff): rename it");
    }
    return accept(line, plus(cost, scene_id_cost(id)), next);
}

read_step block_reader::accept(std::string_view line, const class_file_cost& cost, expect next)
{
    block_.append(line);
    block_ += '\n';
    cost_ += cost;
    next_ = next;
    return next == expect::open ? read_step::block_done : read_step::more;
}

read_step block_reader::take(std::string_view line)
{
    ++lines_;
    std::string_view field;
    if (next_ == expect::open) {
        ++blocks_;
        block_.clear();
        cost_ = {};
        choices_ = 0;
        if (!field_in(line, t::open_block, field)) {
            return refuse(R"(not what scene2java writes: a block begins with "if( m_scene == " and ends with " ){")");
        }
        return accept_scene(line, field, open_cost, expect::first);
    }
    if (field_in(line, t::open_block, field)) {
        return refuse("left open: the next block begins here, so line " + std::to_string(blocks_) +
                      " of the script is cut short or has no kind (T, B or C)");
    }
    return take_in_block(line);
}

read_step block_reader::take_in_block(std::string_view line)
{
    std::string_view field;
    switch (next_) {
    case expect::first:
        if (field_in(line, t::text_next_scene, field)) {
            return accept_scene(line, field, next_scene_cost, expect::text_or_buttons);
        }
        return take_in_choice_dispatch(line);
    case expect::text_or_buttons:
        if (is(line, t::button_show_0)) {
            return accept(line, visible_cost, expect::show_1);
        }
        return take_in_text_scene(line);
    case expect::image_or_repaint:
    case expect::repaint:
    case expect::return_:
    case expect::close:
        return take_in_text_scene(line);
    case expect::show_1:
    case expect::show_2:
    case expect::labels:
        return take_in_button_scene(line);
    default:
        return take_in_choice_dispatch(line);
    }
}

// The end of a text scene; a button scene ends the same way.
read_step block_reader::take_in_text_scene(std::string_view line)
{
    std::string_view field;
    switch (next_) {
    case expect::text_or_buttons:
        if (field_in(line, t::text_label, field)) {
            return accept(line, plus(set_text_cost, text_cost(field)), expect::image_or_repaint);
        }
        return refuse("not what scene2java writes: after \"m_scene = ...;\" comes the label's setText or the "
                      "buttons' setVisible");
    case expect::image_or_repaint:
        if (field_in(line, t::text_image, field)) {
            return accept(line, plus(set_image_cost, text_cost(field)), expect::repaint);
        }
        [[fallthrough]];
    case expect::repaint:
        if (is(line, t::text_repaint)) {
            return accept(line, repaint_cost, expect::return_);
        }
        return refuse("not what scene2java writes: expected \"repaint();\"");
    case expect::return_:
        if (is(line, t::text_return)) {
            return accept(line, return_cost, expect::close);
        }
        return refuse("not what scene2java writes: expected \"return;\"");
    default:
        if (is(line, t::text_close)) {
            return accept(line, {}, expect::open);
        }
        return refuse("not what scene2java writes: expected the block's closing brace");
    }
}

read_step block_reader::take_in_button_scene(std::string_view line)
{
    std::string_view field;
    switch (next_) {
    case expect::show_1:
        if (is(line, t::button_show_1)) {
            return accept(line, visible_cost, expect::show_2);
        }
        return refuse("not what scene2java writes: expected button 1 shown");
    case expect::show_2:
        if (is(line, t::button_show_2)) {
            return accept(line, visible_cost, expect::labels);
        }
        return refuse("not what scene2java writes: expected button 2 shown");
    default:
        if (field_in(line, t::button_labels, field)) {
            return accept(line, plus(set_text_cost, text_cost(field)), expect::repaint);
        }
        return refuse("not what scene2java writes: expected the buttons' setText");
    }
}

// A dispatch's next choice test, or (after the first) its end.
read_step block_reader::take_choice_test(std::string_view line)
{
    std::string_view field;
    if (next_ == expect::test_or_close && is(line, t::choice_close)) {
        return accept(line, {}, expect::open);
    }
    char number[24];
    const auto written = std::to_chars(number, number + sizeof number, choices_);
    if (!field_in(line, t::choice_test, field) || field != std::string_view(number, written.ptr - number)) {
        return refuse(next_ == expect::first
                          ? "not what scene2java writes: after the opening line comes \"m_scene = ...;\" "
                            "or the test of button 0"
                          : "not what scene2java writes: expected the test of button " +
                                std::string(number, written.ptr) + " or the block's closing brace");
    }
    const class_file_cost test_cost = plus(choice_test_cost, {0, 0, choices_ > largest_short ? 1U : 0U});
    ++choices_;
    return accept(line, test_cost, expect::choice_next);
}

read_step block_reader::take_in_choice_dispatch(std::string_view line)
{
    std::string_view field;
    switch (next_) {
    case expect::first:
    case expect::test_or_close:
        return take_choice_test(line);
    case expect::choice_next:
        if (field_in(line, t::choice_next_scene, field)) {
            return accept_scene(line, field, next_scene_cost, expect::hide_0);
        }
        return refuse("not what scene2java writes: expected the scene the choice leads to");
    case expect::hide_0:
    case expect::hide_1:
    case expect::hide_2: {
        const line_template& hide = next_ == expect::hide_0   ? t::choice_hide_0
                                    : next_ == expect::hide_1 ? t::choice_hide_1
                                                              : t::choice_hide_2;
        if (is(line, hide)) {
            return accept(line, visible_cost,
                          next_ == expect::hide_0   ? expect::hide_1
                          : next_ == expect::hide_1 ? expect::hide_2
                                                    : expect::end_test);
        }
        return refuse("not what scene2java writes: expected the buttons hidden after a choice");
    }
    default:
        if (is(line, t::choice_end_test)) {
            return accept(line, {}, expect::test_or_close);
        }
        return refuse("not what scene2java writes: expected the end of the choice's test");
    }
}

read_step block_reader::finish(bool ended_with_line_feed)
{
    if (next_ != expect::open) {
        return refuse("left open at the end of the input: line " + std::to_string(blocks_) +
                      " of the script is cut short or has no kind (T, B or C)");
    }
    if (!ended_with_line_feed) {
        return refuse("the input ends inside a line: it was cut short");
    }
    return read_step::more;
}
