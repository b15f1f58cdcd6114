#include "scenecheck/script_check.h"

#include "common/field_splitter.h"
#include "common/java_syntax.h"
#include "scenecheck/checker_inline.h"
#include "scenecheck/line_fields.h"

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <random>
#include <span>

namespace {

// What one pass over a line finds: whether every byte is ASCII, and
// whether a CR or a NUL ends its text early. Most lines are ASCII and hold
// neither, and then need no closer look.
struct line_survey {
    bool ascii;
    bool cut;
};

line_survey survey(const char* text, std::size_t size)
{
    constexpr std::size_t width = 16;
    using chunk = unsigned char __attribute__((vector_size(width)));
    unsigned seen = 0;
    unsigned stop = 0;
    if (size < width) {
        for (std::size_t i = 0; i < size; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            seen |= b;
            stop |= static_cast<unsigned>(b == 0 || b == '\r');
        }
        return {(seen & 0x80U) == 0, stop != 0};
    }
    chunk high{};
    chunk stops{};
    // Chunk by chunk, the last one the line's last sixteen bytes: a byte
    // seen twice changes nothing.
    for (std::size_t i = 0;; i += width) {
        i = std::min(i, size - width);
        chunk bytes;
        std::memcpy(&bytes, text + i, width);
        high |= bytes;
        stops |= (bytes == 0) | (bytes == '\r'); // lanes of all ones or zeros
        if (i + width == size) {
            break;
        }
    }
#if defined(__SSE2__)
    seen = static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(high))) != 0 ? 0x80U : 0U;
    stop = static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(stops)));
#else
    for (std::size_t k = 0; k < width; ++k) {
        seen |= high[k];
        stop |= stops[k];
    }
#endif
    return {(seen & 0x80U) == 0, stop != 0};
}

} // namespace

std::uint64_t random_key()
{
    try {
        std::random_device source;
        return (std::uint64_t{source()} << 32) ^ source();
    } catch (const std::exception&) {
        // No random source: the clock and where this call's frame lies
        // still differ from run to run.
        const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        int here = 0;
        return ticks * 0x9E3779B97F4A7C15U ^ reinterpret_cast<std::uintptr_t>(&here);
    }
}

std::uint64_t number_index::keyed_hash(std::int32_t value, std::uint64_t key)
{
    // Mixed so that every bit of the value and the key reaches the top bits.
    std::uint64_t x = static_cast<std::uint32_t>(value) ^ key;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
    return x ^ (x >> 31);
}

std::uint32_t number_index::find_or_add_elsewhere(std::int32_t value, std::uint32_t added)
{
    // The array grows to twice the numbers so far and a little: its memory
    // follows the story's scenes, whatever numbers a script writes.
    const auto at = static_cast<std::uint32_t>(value);
    if (value >= 0 && static_cast<std::uint64_t>(at) < 2 * (static_cast<std::uint64_t>(count_) + 1024)) {
        widen(at);
        return find_or_add(value, added);
    }
    return find_or_add_keyed(value, added);
}

std::uint32_t number_index::find(std::int32_t value) const
{
    const auto at = static_cast<std::uint32_t>(value);
    if (at < direct_.size()) {
        return direct_[at];
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = place(value, slots_.size());; k = (k + 1) & mask) {
        if (slots_[k].scene == no_scene || slots_[k].value == value) {
            return slots_[k].scene;
        }
    }
}

void number_index::widen(std::uint32_t value)
{
    const std::size_t size = std::max<std::size_t>(1024, std::bit_ceil(static_cast<std::size_t>(value) + 1));
    direct_.resize(size, no_scene);
    if (used_ == 0) {
        return;
    }
    std::vector<slot> kept(slots_.size(), slot{0, no_scene});
    used_ = 0;
    for (const slot& old : slots_) {
        if (old.scene == no_scene) {
            continue;
        }
        if (old.value >= 0 && static_cast<std::size_t>(old.value) < size) {
            direct_[static_cast<std::size_t>(old.value)] = old.scene;
        } else {
            insert(kept, place(old.value, kept.size()), old);
            ++used_;
        }
    }
    slots_.swap(kept);
}

void number_index::insert(std::vector<slot>& slots, std::size_t at, const slot& s)
{
    while (slots[at].scene != no_scene) {
        at = (at + 1) & (slots.size() - 1);
    }
    slots[at] = s;
}

std::uint32_t number_index::find_or_add_keyed(std::int32_t value, std::uint32_t added)
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = place(value, slots_.size());; at = (at + 1) & mask) {
        ++probes_;
        if (slots_[at].scene == no_scene) {
            slots_[at] = {value, added};
            break;
        }
        if (slots_[at].value == value) {
            return slots_[at].scene;
        }
    }
    ++count_;
    // Half full at most, so that probes stay short.
    if (++used_ * 2 > slots_.size()) {
        std::vector<slot> bigger(slots_.size() * 2, slot{0, no_scene});
        for (const slot& old : slots_) {
            if (old.scene != no_scene) {
                insert(bigger, place(old.value, bigger.size()), old);
            }
        }
        slots_.swap(bigger);
    }
    return added;
}

std::uint32_t script_checker::scene_of(const scene_id& id, std::string_view written)
{
    // Shown as first written, less the blanks around it.
    const auto next = static_cast<std::uint32_t>(story_.scenes.size());
    std::uint32_t scene = 0;
    if (id.number) {
        scene = number_scene(*id.number);
    } else {
        scene = names_.try_emplace(name_keys_.of(key_text(id)), next).first->second;
        if (scene == next) {
            story_.scenes.push_back({SIZE_MAX, 0, false});
        }
    }
    const bool added = scene == next;
    // A plain decimal number is shown as its value; anything else as written.
    if (added && !id.plain) {
        story_.written.emplace(scene, excerpt(trim_blanks(written), 40));
    }
    return scene;
}

read_result script_checker::read(read_fn read, void* context, std::string_view name)
{
    // Nothing goes out while a script is read: the diagnostics come at the
    // end, in line order.
    const line_sink sink{[](void* checker, char* text, std::size_t size) {
                             static_cast<script_checker*>(checker)->take_line(text, size);
                         },
                         [](void* /*checker*/) { return true; }, this};
    // Whether the input has ended is watched, so that a line handed on
    // after it is known to have no line feed: the last line of the file.
    struct watched {
        read_fn read;
        void* context;
        bool* ended;
    } input{read, context, &input_ended_};
    const read_fn watch = [](void* w, char* buffer, std::size_t capacity) {
        auto* in = static_cast<watched*>(w);
        const long got = in->read(in->context, buffer, capacity);
        *in->ended = got == 0;
        return got;
    };
    begin_file(name);
    input_ended_ = false;
    const read_result ended = read_lines(watch, &input, sink);
    end_file();
    return ended;
}

void script_checker::begin_file(std::string_view name)
{
    end_cell();
    file_ = file_state{};
    file_.first_index = story_.lines.size();
    file_.first_held = held_.size();
    story_.file_starts.push_back(line_number_ + 1);
    story_.file_names.emplace_back(name);
}

void script_checker::end_file()
{
    end_cell();
    end_separated_file();
    end_quoted_file();
    // A file that reads as Windows-1252 throughout is made UTF-8 whole:
    // each of its bytes that is not UTF-8 has that repair.
    if (file_.single_byte.verdict()) {
        for (std::size_t k = file_.first_held; k < held_.size(); ++k) {
            if (held_[k].what == rule::encoding) {
                held_[k].repairable = repair::safe;
            }
        }
    }
}

inline void script_checker::push_line(const scene_line& scene)
{
    story_.lines.push_back(scene);
    if (options_.keep_texts) {
        keep_texts(scene);
    }
}

void script_checker::keep_texts(const scene_line& scene)
{
    story_.kept_at.push_back(story_.kept.size());
    const auto keep = [&](const std::string& text) {
        const std::size_t size = std::min<std::size_t>(text.size(), UINT8_MAX);
        story_.kept += static_cast<char>(size);
        story_.kept.append(text, 0, size);
    };
    keep(kept_text_);
    if (scene.kind == 'B') {
        for (const std::string& label : kept_labels_) {
            keep(label);
        }
    }
}

void script_checker::push_quiet_line(std::size_t line)
{
    scene_line quiet{line, story_.references.size(), 0, no_scene, '\0', false};
    quiet.quiet = true;
    kept_text_.clear();
    push_line(quiet);
}

void script_checker::take_line(char* text, std::size_t size)
{
    const std::size_t number = ++line_number_;
    ++file_.lines;
    // What a spreadsheet may have written is seen in a file's first line,
    // until a TAB is seen, and after a cell that opens a quote.
    if (file_.unusual_start && take_line_start(text, size, number)) {
        return;
    }
    // Most lines are ASCII throughout: then no byte needs a closer look.
    const line_survey bytes = survey(text, size);
    const bool ascii = bytes.ascii;
    if (!ascii) {
        file_.single_byte.feed(std::string_view(text, size));
    }
    if (cell_.index != SIZE_MAX && continues_cell(text, size)) {
        push_quiet_line(number);
        return;
    }

    line_fields l; // filled as far as the line has fields
    l.line = number;
    l.text = text;
    // Deleted when empty only if nothing, or only a CR, goes with it.
    const bool blank = size <= 1 && (size == 0 || text[0] == '\r');
    const std::size_t length = bytes.cut ? cut_text(text, size, l.line) : size;
    l.count = split_fields(text, length, '\t', l.ends, line_fields::used);
    char* begin = text;
    for (std::size_t i = 0; i < l.count && i < line_fields::used; ++i) {
        l.starts[i] = begin;
        l.f[i] = {std::string_view(begin, static_cast<std::size_t>(l.ends[i] - begin)),
                  static_cast<std::size_t>(begin - text) + 1};
        begin = l.ends[i] + 1;
    }
    l.end_column = length + 1;
    if (file_.unusual_fields && take_line_fields(l, length)) {
        return;
    }
    // Most lines are UTF-8 throughout: then no field needs a look of its own.
    check_fields_encoding_ = !ascii && first_invalid_utf8(std::string_view(text, length));

    const std::size_t first_held = held_.size();
    scene_line scene{l.line, story_.references.size(), 0, no_scene, '\0', false};
    if (options_.keep_texts) {
        kept_text_.clear();
        for (std::string& label : kept_labels_) {
            label.clear();
        }
    }
    block_cost cost;
    if (length == 0) {
        const bool empty = blank;
        const std::array<line_edit, 1> delete_line{{{1, line_edit::whole_line, ""}}};
        report(l.line, 1, rule::open_block,
               "empty line: its block 'if( m_scene ==  ){' is left open and the Java will not compile; delete the "
               "line",
               empty ? repair::safe : repair::none,
               empty ? std::span<const line_edit>(delete_line) : std::span<const line_edit>());
    } else {
        std::uint64_t scene_cost = 0;
        const located_field id = take_scene_id(l, scene, scene_cost);
        cost = {block_price::open + scene_cost, block_price::wide_block};
        check_kind(l, scene);
        check_fields(l, scene, cost);

        define_scene(scene, id);
    }
    handler_.add(story_.lines.size(), cost);
    if (l.line == counted_line_) {
        count_unshown(l.line);
    }
    for (std::size_t k = first_held; k < held_.size(); ++k) {
        scene.faulty = scene.faulty || is_error(held_[k].what);
    }
    push_line(scene);
}

bool script_checker::take_line_start(const char* text, std::size_t size, std::size_t number)
{
    if (file_.utf16 || (file_.lines == 1 && take_utf16(text, size, number))) {
        return true;
    }
    if (!file_.tab_seen) {
        note_separators(text, size);
    }
    if (options_.split) {
        note_split_block(text, size);
    }
    file_.unusual_start = !file_.tab_seen || options_.split;
    return false;
}

bool script_checker::take_line_fields(line_fields& l, std::size_t length)
{
    if (file_.quoted_cells != SIZE_MAX || (!file_.quoting_decided && length > 0 && take_quoted_file(l))) {
        unquote_cells(l);
    }
    const bool header = file_.lines == 1 && take_header(l);
    file_.unusual_fields = file_.quoted_cells != SIZE_MAX || !file_.quoting_decided;
    return header;
}

// Inline: most scenes are defined once.
inline void script_checker::define_scene(const scene_line& scene, const located_field& id)
{
    if (scene.scene == no_scene) {
        return;
    }
    std::size_t& first = story_.scenes[scene.scene].first_definition;
    if (first == SIZE_MAX) {
        first = story_.lines.size();
    } else {
        define_again(scene, id);
    }
}

void script_checker::define_again(const scene_line& scene, const located_field& id)
{
    duplicates_ = true;
    // Named in its message as this line writes it.
    const std::string here = excerpt(trim_blanks(id.text), 40);
    if (here != story_.shown(scene.scene)) {
        story_.spelled_again.emplace(story_.lines.size(), here);
    }
}
