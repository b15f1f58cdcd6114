/*
 * Turns one tab-separated scene line into a Java block by copying template text and line fields to
 * the output buffer in turn. The template pieces between two fields are joined at compile time
 * into fixed_text values, so each gap is a single put. translate_line splits the line in place and
 * records where its first five fields lie; write_block then picks a writer by the kind field's
 * first byte, and each writer stops where the fields run out.
 */
#include "scene2java/scene_translator.h"

#include "common/field_splitter.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

// The fixed text that stands between two fields of a block, joined at
// compile time from the templates so that it is copied in one piece.
struct fixed_text {
    char bytes[128]{};
    std::size_t size = 0;
};

// A total beyond the 128 bytes of fixed_text makes the write out of range, which constant
// evaluation rejects, so an oversized join fails to compile rather than truncate.
consteval fixed_text join(std::initializer_list<std::string_view> parts)
{
    fixed_text text;
    for (const std::string_view part : parts) {
        for (const char c : part) {
            text.bytes[text.size++] = c;
        }
    }
    return text;
}

namespace t = templates;

// Text scene.
constexpr fixed_text open_text = join({t::open_block.after, t::text_next_scene.before});
constexpr fixed_text text_to_label = join({t::text_next_scene.after, t::text_label.before});
constexpr fixed_text label_to_image = join({t::text_label.after, t::text_image.before});
// With an image, the block's tail runs from the image slot through the repaint, return and close
// slots; label_to_end is the same tail with the image slot left out.
constexpr fixed_text image_to_end =
    join({t::text_image.after, t::text_repaint.before, t::text_return.before, t::text_close.before});
constexpr fixed_text label_to_end =
    join({t::text_label.after, t::text_repaint.before, t::text_return.before, t::text_close.before});
// Button scene.
constexpr fixed_text open_buttons = join({t::open_block.after, t::button_next_scene.before});
constexpr fixed_text buttons_to_labels =
    join({t::button_next_scene.after, t::button_show_0.before, t::button_show_1.before, t::button_show_2.before,
          t::button_labels.before});
constexpr fixed_text labels_to_end =
    join({t::button_labels.after, t::button_repaint.before, t::button_return.before, t::button_close.before});
// Choice dispatch.
constexpr fixed_text open_choices = join({t::open_block.after, t::choice_test.before});
constexpr fixed_text number_to_choice = join({t::choice_test.after, t::choice_next_scene.before});
// Between two choices the test of the next one opens; after the last, choice_to_end closes the
// block instead.
constexpr fixed_text choice_to_next =
    join({t::choice_next_scene.after, t::choice_hide_0.before, t::choice_hide_1.before, t::choice_hide_2.before,
          t::choice_end_test.before, t::choice_test.before});
constexpr fixed_text choice_to_end = join({t::choice_next_scene.after, t::choice_hide_0.before, t::choice_hide_1.before,
                                           t::choice_hide_2.before, t::choice_end_test.before, t::choice_close.before});
// Blocks cut short.
constexpr fixed_text open_only = join({t::open_block.after});
constexpr fixed_text text_target_only = join({t::text_next_scene.after});
constexpr fixed_text button_target_only = join({t::button_next_scene.after});

// A field where it lies in the line, with its size.
struct field {
    char* data;
    std::size_t size;
};

// The fields of a line that any kind uses; those it lacks are empty.
constexpr std::size_t fields_used = 5;
// count is what split_fields returned and may exceed fields_used; only the first fields_used
// entries of at are filled, and the rest stay empty.
struct scene_fields {
    std::size_t count;
    field at[fields_used];
};

void put(output_buffer& out, const fixed_text& text)
{
    out.put(text.bytes, text.size);
}

void put(output_buffer& out, field value)
{
    out.put(value.data, value.size);
}

void write_text_scene(output_buffer& out, const scene_fields& f)
{
    if (f.count < 3) {
        put(out, open_only);
        return;
    }
    put(out, open_text);
    put(out, f.at[2]);
    // Example: a line with three fields writes open_text, the target and text_target_only, then
    // stops.
    if (f.count < 4) {
        put(out, text_target_only);
        return;
    }
    put(out, text_to_label);
    put(out, f.at[3]);
    if (f.count >= 5) {
        put(out, label_to_image);
        put(out, f.at[4]);
        put(out, image_to_end);
    } else {
        put(out, label_to_end);
    }
}

void write_button_scene(output_buffer& out, const scene_fields& f)
{
    if (f.count < 3) {
        put(out, open_only);
        return;
    }
    put(out, open_buttons);
    put(out, f.at[2]);
    if (f.count < 4) {
        put(out, button_target_only);
        return;
    }
    put(out, buttons_to_labels);
    put(out, f.at[3]);
    put(out, labels_to_end);
}

// `items` counts the comma-separated items that begin at `item`.
void write_choice_dispatch(output_buffer& out, char* item, std::size_t items)
{
    put(out, open_choices);
    for (std::size_t i = 0; i < items; ++i) {
        char number[24]; // the most digits a std::size_t takes
        // The static_assert makes sure the largest std::size_t fits, so to_chars cannot run out of
        // room and its result is not checked.
        static_assert(std::numeric_limits<std::size_t>::digits10 + 1 <= sizeof number);
        const auto written = std::to_chars(number, number + sizeof number, i);
        out.put(number, static_cast<std::size_t>(written.ptr - number));
        put(out, number_to_choice);
        char* const next = next_field(item);
        // next_field gives the start of the following item, so subtracting one leaves out the
        // separator that ended this one.
        out.put(item, static_cast<std::size_t>(next - item - 1));
        // Example: items "a,b" give 0 with a and choice_to_next, then 1 with b and choice_to_end.
        put(out, i + 1 < items ? choice_to_next : choice_to_end);
        item = next;
    }
}

void write_block(output_buffer& out, const scene_fields& f, std::size_t choice_items)
{
    // open_block.before has nothing ahead of it, so it goes out unjoined, followed by the scene
    // field.
    out.put(t::open_block.before.data(), t::open_block.before.size());
    put(out, f.at[0]);
    // Only the first byte of the kind field counts, case and all.
    switch (f.count < 2 ? '\0' : *f.at[1].data) {
    case 'T':
        write_text_scene(out, f);
        break;
    case 'B':
        write_button_scene(out, f);
        break;
    case 'C':
        if (f.count >= 3) {
            write_choice_dispatch(out, f.at[2].data, choice_items);
        } else {
            put(out, open_only);
        }
        break;
    default:
        put(out, open_only);
        break;
    }
}

} // namespace

void translate_line(char* line, output_buffer& out)
{
    // One pass splits the line and finds where the fields in use end.
    char* ends[fields_used];
    scene_fields f{split_fields(line, '\t', ends, fields_used), {}};
    char* begin = line;
    // Each field runs from the byte after the previous end up to its own end, which marks its
    // separator.
    for (std::size_t i = 0; i < f.count && i < fields_used; ++i) {
        f.at[i] = {begin, static_cast<std::size_t>(ends[i] - begin)};
        begin = ends[i] + 1;
    }
    std::size_t choice_items = 0;
    if (f.count >= 3 && *f.at[1].data == 'C') {
        // Only a choice line with its items field has commas to count; the count lets
        // write_choice_dispatch tell the last item from the others.
        choice_items = split_fields(f.at[2].data, ',');
    }
    write_block(out, f, choice_items);
}
