#include "scenesplit/common_blocks.h"

#include "common/block_templates.h"
#include "common/byte_search.h"
#include "scenesplit/block_costs.h"

#include <charconv>
#include <initializer_list>

namespace {

namespace t = templates;
using namespace block_costs;

// The runs of fixed text between the fields, each compared in one go. Each
// is checked, when compiled, to be the templates' text it stands for.
constexpr std::string_view open_head = "if( m_scene == ";
constexpr std::string_view open_to_next_scene = " ){\n\tm_scene = ";
constexpr std::string_view open_to_first_choice = " ){\n\tif( e.getSource() == jb[ 0 ] ){\n\t\tm_scene = ";
constexpr std::string_view next_scene_to_label = ";\n\tsetText( jl0, \"";
constexpr std::string_view next_scene_to_buttons = ";\n"
                                                   "\tjb[ 0 ].setVisible( true );\n"
                                                   "\tjb[ 1 ].setVisible( true );\n"
                                                   "\tjb[ 2 ].setVisible( true );\n"
                                                   "\tsetText( jb, \"";
constexpr std::string_view text_close = "\" );\n";
constexpr std::string_view image_head = "\tsetImage( \"";
constexpr std::string_view scene_end = "\trepaint();\n\treturn;\n}\n";
constexpr std::string_view choice_end = ";\n"
                                        "\t\tjb[ 0 ].setVisible( false );\n"
                                        "\t\tjb[ 1 ].setVisible( false );\n"
                                        "\t\tjb[ 2 ].setVisible( false );\n"
                                        "\t}\n";
constexpr std::string_view dispatch_end = "}\n";
constexpr std::string_view choice_head = "\tif( e.getSource() == jb[ ";
constexpr std::string_view choice_to_next_scene = " ] ){\n\t\tm_scene = ";

constexpr bool joins(std::string_view whole, std::initializer_list<std::string_view> parts)
{
    for (const std::string_view part : parts) {
        if (!whole.starts_with(part)) {
            return false;
        }
        whole.remove_prefix(part.size());
    }
    return whole.empty();
}

static_assert(joins(open_head, {t::open_block.before}));
static_assert(joins(open_to_next_scene, {t::open_block.after, t::text_next_scene.before}));
static_assert(t::button_next_scene.before == t::text_next_scene.before &&
              t::button_next_scene.after == t::text_next_scene.after);
static_assert(joins(open_to_first_choice, {t::open_block.after, t::choice_test.before, "0", t::choice_test.after,
                                           t::choice_next_scene.before}));
static_assert(joins(next_scene_to_label, {t::text_next_scene.after, t::text_label.before}));
static_assert(joins(next_scene_to_buttons,
                    {t::button_next_scene.after, t::button_show_0.before, t::button_show_1.before,
                     t::button_show_2.before, t::button_labels.before}));
static_assert(joins(text_close, {t::text_label.after}) && t::text_image.after == t::text_label.after &&
              t::button_labels.after == t::text_label.after);
static_assert(joins(image_head, {t::text_image.before}));
static_assert(joins(scene_end, {t::text_repaint.before, t::text_return.before, t::text_close.before}) &&
              joins(scene_end, {t::button_repaint.before, t::button_return.before, t::button_close.before}));
static_assert(joins(choice_end, {t::choice_next_scene.after, t::choice_hide_0.before, t::choice_hide_1.before,
                                 t::choice_hide_2.before, t::choice_end_test.before}));
static_assert(joins(dispatch_end, {t::choice_close.before}));
static_assert(joins(choice_head, {t::choice_test.before}));
static_assert(joins(choice_to_next_scene, {t::choice_test.after, t::choice_next_scene.before}));

// Takes `text` when the input goes on with it.
template <const std::string_view& text>
bool take(const char*& p, const char* end)
{
    if (static_cast<std::size_t>(end - p) < text.size() || !same_bytes<text.size()>(p, text.data())) {
        return false;
    }
    p += text.size();
    return true;
}

// Takes a scene that is decimal digits, an int literal: one constant.
[[gnu::always_inline]] inline bool take_number(const char*& p, const char* end, class_file_cost& cost)
{
    const char* const start = p;
    p = skip_digits(p, end);
    cost += literal_scene_cost;
    // Nine digits without a leading 0 are always an int literal; anything
    // else (an octal number, one that may pass an int) is read line by
    // line, which checks it.
    return p != start && p - start <= 9 && (*start != '0' || p - start == 1);
}

// Takes the text of a label or image line and the rest of its line.
[[gnu::always_inline]] inline bool take_text(const char*& p, const char* end, class_file_cost& cost)
{
    // A plain text, which most are: the first quote, backslash or control
    // byte (the line feed among them) after it is its closing quote, and
    // the line ends there.
    const char* const mark = find_text_mark(p, end);
    if (static_cast<std::size_t>(end - mark) >= text_close.size() &&
        same_bytes<text_close.size()>(mark, text_close.data())) {
        cost += plain_text_cost;
        p = mark + text_close.size();
        return true;
    }
    // Any other: the line's end, then the text's price from its bytes.
    const char* const line_feed = find_byte(p, end, '\n');
    if (line_feed == nullptr || static_cast<std::size_t>(line_feed + 1 - p) < text_close.size() ||
        !same_bytes<text_close.size()>(line_feed + 1 - text_close.size(), text_close.data())) {
        return false;
    }
    // Priced apart and added: `cost` then stays in registers on the common path.
    class_file_cost text;
    if (!add_text_cost_or_fault(std::string_view(p, static_cast<std::size_t>(line_feed + 1 - text_close.size() - p)),
                                text)
             .empty()) {
        return false; // read again line by line, which says why
    }
    cost += text;
    p = line_feed + 1;
    return true;
}

// After the opening line and the next scene: a text scene (label, perhaps
// an image) or a button scene, to the block's end.
bool take_scene(const char*& p, const char* end, common_block& block)
{
    constexpr class_file_cost text_scene = plus(plus(next_scene_cost, set_text_cost), plus(repaint_cost, return_cost));
    constexpr class_file_cost button_scene = plus(plus(text_scene, visible_cost), plus(visible_cost, visible_cost));
    if (take<next_scene_to_label>(p, end)) {
        if (!take_text(p, end, block.cost)) {
            return false;
        }
        block.cost += text_scene;
        block.lines = 6;
        if (take<image_head>(p, end)) {
            if (!take_text(p, end, block.cost)) {
                return false;
            }
            block.cost += set_image_cost;
            block.lines = 7;
        }
    } else if (take<next_scene_to_buttons>(p, end) && take_text(p, end, block.cost)) {
        block.cost += button_scene;
        block.lines = 9;
    } else {
        return false;
    }
    return take<scene_end>(p, end);
}

// After the opening line and the test of button 0: each choice, and the
// test of the next button, counted from 1, or the block's end.
bool take_dispatch(const char*& p, const char* end, common_block& block)
{
    constexpr class_file_cost choice =
        plus(plus(choice_test_cost, next_scene_cost), plus(plus(visible_cost, visible_cost), visible_cost));
    for (std::uint64_t button = 0;; ++button) {
        if (!take_number(p, end, block.cost) || !take<choice_end>(p, end)) {
            return false;
        }
        block.cost += choice;
        block.cost += {0, 0, button > largest_short ? 1U : 0U};
        if (take<dispatch_end>(p, end)) {
            block.lines = 2 + 6 * (button + 1);
            return true;
        }
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, button + 1);
        const auto size = static_cast<std::size_t>(written.ptr - digits);
        if (!take<choice_head>(p, end) || static_cast<std::size_t>(end - p) < size) {
            return false;
        }
        // A digit or two, compared in place: a call to memcmp costs more.
        for (std::size_t i = 0; i < size; ++i, ++p) {
            if (*p != digits[i]) {
                return false;
            }
        }
        if (!take<choice_to_next_scene>(p, end)) {
            return false;
        }
    }
}

} // namespace

common_block read_common_block(std::string_view input)
{
    common_block block;
    const char* p = input.data();
    const char* const end = p + input.size();
    if (!take<open_head>(p, end) || !take_number(p, end, block.cost)) {
        return {};
    }
    block.cost += open_cost;
    bool whole = false;
    if (take<open_to_next_scene>(p, end)) {
        whole = take_number(p, end, block.cost) && take_scene(p, end, block);
    } else if (take<open_to_first_choice>(p, end)) {
        whole = take_dispatch(p, end, block);
    }
    if (!whole) {
        return {};
    }
    block.size = static_cast<std::size_t>(p - input.data());
    return block;
}
