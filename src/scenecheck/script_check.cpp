#include "scenecheck/script_check.h"

#include "common/field_splitter.h"
#include "common/java_syntax.h"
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

// A field without the blanks around it.
std::string_view trim_blanks(std::string_view field)
{
    const std::size_t begin = field.find_first_not_of(" \f");
    const std::size_t end = field.find_last_not_of(" \f");
    return begin == std::string_view::npos ? field : field.substr(begin, end - begin + 1);
}

// A field's bytes, as a reference keeps them.
std::uint32_t width_of(std::string_view field)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(field.size(), UINT32_MAX));
}

// Whether a quote in a field stands beside a +, blanks between: the field
// may close its string and join another on purpose.
bool may_join_strings(std::string_view field)
{
    for (std::size_t q = field.find('"'); q != std::string_view::npos; q = field.find('"', q + 1)) {
        const std::size_t before = field.find_last_not_of(' ', q == 0 ? std::string_view::npos : q - 1);
        const std::size_t after = field.find_first_not_of(' ', q + 1);
        if ((q > 0 && before != std::string_view::npos && field[before] == '+') ||
            (after != std::string_view::npos && field[after] == '+')) {
            return true;
        }
    }
    return false;
}

// The choices as messages name them.
constexpr std::array<std::string_view, 3> choice_names{"the first choice", "the second choice", "the third choice"};

// Whether the bytes are all ASCII, eight at a time.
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

bool script_checker::admit(std::size_t line, std::size_t column, rule what)
{
    if (ignored(what)) {
        return false;
    }
    // A line may hold millions of faults of one kind: the first few are
    // shown, the others counted.
    if (line != counted_line_) {
        counted_line_ = line;
        line_counts_.fill(0);
    }
    const auto r = static_cast<std::size_t>(what);
    const std::size_t count = ++line_counts_[r];
    if (count > shown_per_line) {
        if (count == shown_per_line + 1) {
            first_unshown_column_[r] = column;
            counted_number_[r] = next_number_++;
            counted_repair_[r] = repair::none;
        }
        return false;
    }
    return true;
}

void script_checker::report(std::size_t line, std::size_t column, rule what, std::string_view message,
                            repair repairable, std::span<const line_edit> edits)
{
    if (ignored(what)) {
        return;
    }
    const std::string_view kept = edits.empty() || !repair_made(repairable) ? message : std::string_view();
    const std::size_t owner =
        admit(line, column, what) ? hold(line, column, what, kept, repairable) : counted_owner(what, repairable);
    keep_edits(owner, line, edits);
}

std::size_t script_checker::hold(std::size_t line, std::size_t column, rule what, std::string_view message,
                                 repair repairable, std::size_t number)
{
    // Messages repeat (every empty line says the same): one that is the
    // same as the one before is kept once.
    const std::size_t size = std::min<std::size_t>(message.size(), UINT32_MAX);
    if (number == SIZE_MAX) {
        number = next_number_++;
    }
    if (held_.empty() || std::string_view(held_messages_).substr(held_.back().message_at, held_.back().message_size) !=
                             message.substr(0, size)) {
        held_.push_back(
            {line, column, held_messages_.size(), number, static_cast<std::uint32_t>(size), what, repairable});
        held_messages_.append(message.substr(0, size));
    } else {
        held_.push_back({line, column, held_.back().message_at, number, held_.back().message_size, what, repairable});
    }
    return number;
}

std::size_t script_checker::counted_owner(rule what, repair repairable)
{
    repair& counted = counted_repair_[static_cast<std::size_t>(what)];
    counted = std::max(counted, repairable);
    return options_.every_fix ? counted_number_[static_cast<std::size_t>(what)] : SIZE_MAX;
}

void script_checker::keep_edits(std::size_t owner, std::size_t line, std::span<const line_edit> edits)
{
    if (owner == SIZE_MAX || !(options_.fixits || options_.every_fix)) {
        return;
    }
    for (const line_edit& e : edits) {
        held_edits_.push_back({owner, line, e.column, e.end_column, edit_texts_.size(), e.text.size()});
        edit_texts_.append(e.text);
    }
}

std::vector<fix> script_checker::fixes_of(std::size_t owner) const
{
    // Kept in the order of their owners' numbers, but for the edits of
    // counted faults, which finish() has sorted in.
    std::vector<fix> fixes;
    const auto first = std::lower_bound(held_edits_.begin(), held_edits_.end(), owner,
                                        [](const held_edit& e, std::size_t n) { return e.owner < n; });
    for (auto e = first; e != held_edits_.end() && e->owner == owner; ++e) {
        const bool whole = e->end_column == line_edit::whole_line;
        fixes.push_back({e->line, whole ? 1 : e->column, whole ? e->line + 1 : e->line, whole ? 1 : e->end_column,
                         edit_texts_.substr(e->text_at, e->text_size)});
    }
    return fixes;
}

void script_checker::count_unshown(std::size_t line)
{
    if (line != counted_line_) {
        return;
    }
    for (std::size_t r = 0; r < rule_count; ++r) {
        if (line_counts_[r] > shown_per_line) {
            const std::size_t more = line_counts_[r] - shown_per_line;
            const std::string message =
                more == 1
                    ? std::string("1 more fault of this kind in this line, from here on, is not shown")
                    : std::to_string(more) + " more faults of this kind in this line, from here on, are not shown";
            // Its edits are kept under the number drawn for it.
            hold(line, first_unshown_column_[r], static_cast<rule>(r), message, counted_repair_[r], counted_number_[r]);
        }
    }
}

inline std::uint32_t script_checker::number_scene(std::int32_t value)
{
    // A line's scene is often the one the line before leads to.
    if (value == last_number_.first && last_number_.second != no_scene) {
        return last_number_.second;
    }
    const auto next = static_cast<std::uint32_t>(story_.scenes.size());
    const std::uint32_t scene = numbers_.find_or_add(value, next);
    if (scene == next) {
        story_.scenes.push_back({SIZE_MAX, value, true});
    }
    last_number_ = {value, scene};
    return scene;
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

// Inline: every field that names a scene comes here, and most identifiers
// are plain decimal numbers, found without the rest.
inline std::uint32_t script_checker::check_id(std::size_t line, std::size_t column, std::string_view field,
                                              std::uint64_t& cost, std::string_view what)
{
    if (std::int32_t value = 0; plain_decimal(field, value)) {
        cost = number_push_cost(value);
        return number_scene(value);
    }
    return check_other_id(line, column, field, cost, what);
}

std::uint32_t script_checker::check_other_id(std::size_t line, std::size_t column, std::string_view field,
                                             std::uint64_t& cost, std::string_view what)
{
    field_fault fault;
    // Past the first few faults of a line only their count is wanted.
    const bool shown =
        !ignored(rule::bad_scene_id) &&
        (line != counted_line_ || line_counts_[static_cast<std::size_t>(rule::bad_scene_id)] < shown_per_line);
    const std::optional<scene_id> id = read_scene_id(field, fault, shown ? what : std::string_view());
    if (!id) {
        report(line, column + fault.at, rule::bad_scene_id, fault.message);
        cost = 0; // the Java does not compile anyway
        return no_scene;
    }
    cost = id->number ? number_push_cost(*id->number)
                      : name_push_cost(static_cast<std::size_t>(std::count(id->name.begin(), id->name.end(), '.')) + 1,
                                       id->negated);
    return scene_of(*id, field);
}

void script_checker::take_string_fault(std::size_t line, std::size_t column, std::string_view field, std::size_t at,
                                       std::string_view what, std::string_view message, repair quote_repair)
{
    if (ignored(rule::bad_string)) {
        return;
    }
    // A bare quote or a backslash that starts no escape, as written (not
    // made by a Unicode escape), is plainly meant as itself.
    const bool quote = field[at] == '"';
    const bool backslash = field[at] == '\\' && (at + 1 == field.size() || field[at + 1] != 'u');
    const repair repairable = quote ? quote_repair : backslash ? repair::safe : repair::none;
    const std::array<line_edit, 1> escape{{{column + at, column + at, "\\"}}};
    std::size_t owner = SIZE_MAX;
    if (admit(line, column + at, rule::bad_string)) {
        std::string said;
        if (!repair_made(repairable)) {
            said = what;
            said += ": ";
            said += message;
        }
        owner = hold(line, column + at, rule::bad_string, said, repairable);
    } else {
        owner = counted_owner(rule::bad_string, repairable);
    }
    if (repairable != repair::none) {
        keep_edits(owner, line, escape);
    }
}

// A field's string faults as they are taken: where the field stands, and
// the repair of its quotes, found at the first fault.
struct script_checker::string_faults {
    script_checker* checker;
    std::size_t line;
    std::size_t column;
    std::string_view field;
    std::string_view what;
    std::optional<repair> quote_repair;
    bool fine;

    bool operator()(std::size_t at, std::string_view message)
    {
        // A quote beside a + may join strings on purpose ("+name+"): an
        // escape would change what the scene shows.
        if (!quote_repair) {
            quote_repair = may_join_strings(field) ? repair::unsafe : repair::safe;
        }
        fine = false;
        checker->take_string_fault(line, column, field, at, what, message, *quote_repair);
        return true; // every fault is counted
    }
};

// Inline: most texts hold neither quote nor backslash, and are short.
inline bool script_checker::check_string(std::size_t line, std::size_t column, std::string_view field,
                                         std::string_view what)
{
    return (!holds_quote_or_backslash(field) && field.size() <= java_string_most_bytes / 3 * 2) ||
           check_string_closely(line, column, field, what);
}

bool script_checker::check_string_closely(std::size_t line, std::size_t column, std::string_view field,
                                          std::string_view what)
{
    bool fine = true;
    if (holds_quote_or_backslash(field)) {
        // What the faults need, behind one pointer: the sink is called
        // for every field that holds a quote or a backslash, and a small
        // capture is not allocated.
        string_faults faults{this, line, column, field, what, std::nullopt, true};
        string_literal_faults(field, std::ref(faults));
        fine = faults.fine;
    }
    if (!fine) {
        return false;
    }
    // No byte of a field makes more than one unit, nor more than one and a
    // half bytes of the class file (four of UTF-8 become six), so only a
    // long field can pass either limit.
    if (field.size() > java_string_most_bytes / 3 * 2) {
        const string_size size = constant_size(field);
        if (size.units > java_string_most_units || size.class_file_bytes > java_string_most_bytes) {
            const bool by_units = size.units > java_string_most_units;
            report(line, column, rule::bad_string,
                   std::string(what) + ": its value is " +
                       (by_units ? std::to_string(size.units) + " UTF-16 units long, and javac takes at most 65534 "
                                                                "(javac: constant string too long)"
                                 : std::to_string(size.class_file_bytes) +
                                       " bytes long in the class file, which holds at most 65535 (javac: UTF8 "
                                       "representation too long)") +
                       "; shorten it (a long text can go on in a next scene)");
            return false;
        }
    }
    return true;
}

// Inline: most lines are UTF-8 throughout, and then no field needs a look.
inline void script_checker::check_encoding(std::size_t line, std::size_t column, std::string_view field)
{
    if (check_fields_encoding_) {
        check_field_encoding(line, column, field);
    }
}

void script_checker::check_field_encoding(std::size_t line, std::size_t column, std::string_view field)
{
    if (const std::optional<std::size_t> at = first_invalid_utf8(field)) {
        report(line, column + *at, rule::encoding,
               "this byte is not UTF-8, and javac -encoding UTF-8 rejects it: save the script as UTF-8");
    }
}

// Inline: most cells are not quoted.
inline void script_checker::check_cell(const line_fields& l, std::size_t field, std::string_view what)
{
    const located_field& f = l.f[field];
    if (f.text.starts_with('"') && !check_quoted_cell(l, field, what)) {
        return;
    }
    check_string(l.line, f.column, f.text, what);
    check_encoding(l.line, f.column, f.text);
}

std::size_t script_checker::cut_text(char* text, std::size_t size, std::size_t line)
{
    // A CR or NUL ends the text, as scene2java reads it; a CR that is the
    // last byte is the usual Windows line end.
    std::size_t length = size;
    if (const void* nul = std::memchr(text, '\0', size)) {
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    }
    if (const void* cr = std::memchr(text, '\r', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(cr) - text);
    }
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
            // Each CR with more after it ends a line; the last, before the
            // LF or the end of the file, stays as in CR LF.
            for (std::size_t at = length; at + 1 < size; ++at) {
                if (text[at] == '\r') {
                    line_ends.push_back({at + 1, at + 2, "\n"});
                }
            }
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

read_result script_checker::read(read_fn read, void* context, std::string_view name)
{
    // Nothing goes out while a script is read: the diagnostics come at the
    // end, in line order.
    const line_sink sink{[](void* checker, char* text, std::size_t size) {
                             static_cast<script_checker*>(checker)->take_line(text, size);
                         },
                         [](void* /*checker*/) { return true; }, this};
    begin_file(name);
    const read_result ended = read_lines(read, context, sink);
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
    if (file_.utf16 || (file_.lines == 1 && take_utf16(text, size, number))) {
        return;
    }
    if (!file_.tab_seen) {
        note_separators(text, size);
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
    const bool blank = size == 0 || (size == 1 && text[0] == '\r');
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
    if (file_.lines == 1 && take_header(l)) {
        return;
    }
    // Most lines are UTF-8 throughout: then no field needs a look of its own.
    check_fields_encoding_ = !ascii && first_invalid_utf8(std::string_view(text, length));

    const std::size_t first_held = held_.size();
    scene_line scene{l.line, story_.references.size(), 0, no_scene, '\0', false};
    kept_text_.clear();
    for (std::string& label : kept_labels_) {
        label.clear();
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

located_field script_checker::take_scene_id(const line_fields& l, scene_line& scene, std::uint64_t& cost)
{
    located_field id = l.f[0];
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

namespace {

// What a mistyped kind plainly means: a kind in lower case, or after
// blanks; 0 when nothing plain. `blanks` says how many stand before it.
char meant_kind(std::string_view field, std::size_t& blanks)
{
    blanks = std::min(field.find_first_not_of(" \f"), field.size());
    const char first = blanks < field.size() ? field[blanks] : '\0';
    if (first == 'T' || first == 'B' || first == 'C') {
        return first;
    }
    if (first == 't' || first == 'b' || first == 'c') {
        return static_cast<char>(first - 'a' + 'A');
    }
    return '\0';
}

} // namespace

// Inline: most lines have a kind as written, and the fields it needs.
inline void script_checker::check_kind(const line_fields& l, scene_line& scene)
{
    const char kind = l.count >= 2 && !l.f[1].text.empty() ? l.f[1].text[0] : '\0';
    if ((kind == 'T' || kind == 'B' || kind == 'C') && l.count >= (kind == 'C' ? 3U : 4U)) {
        scene.kind = kind;
        scene.complete = true;
        return;
    }
    check_kind_closely(l, scene);
}

void script_checker::check_kind_closely(const line_fields& l, scene_line& scene)
{
    const char kind = l.count >= 2 && !l.f[1].text.empty() ? l.f[1].text[0] : '\0';
    char meant = kind == 'T' || kind == 'B' || kind == 'C' ? kind : '\0';
    if (l.count < 2) {
        report(l.line, l.end_column, rule::open_block,
               "no kind: the line has no TAB after the scene identifier, so its block is left open and the Java "
               "will not compile; add a TAB and T, B or C");
    } else if (meant == '\0') {
        const std::string_view field = l.f[1].text;
        std::size_t blanks = 0;
        meant = meant_kind(field, blanks);
        std::string message = "no known kind " + quoted(excerpt(field, 8)) +
                              ": only the first byte counts, and it must be T, B or C; the block is left open and "
                              "the Java will not compile";
        if (meant != '\0') {
            message += "; write ";
            message += meant;
            if (blanks > 0) {
                message += blanks == 1 ? ", without the blank before it" : ", without the blanks before it";
            }
        }
        const char letter[1] = {meant};
        const std::array<line_edit, 1> upper{
            {{l.f[1].column, l.f[1].column + blanks + 1, std::string_view(letter, sizeof letter)}}};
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

// Inline: most lines have no field beyond those their kind uses.
inline void script_checker::check_ignored_fields(const line_fields& l, std::size_t uses, std::string_view kind)
{
    if (l.count > uses) {
        check_more_fields(l, uses, kind);
    }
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
                   (labels == 1 ? "the second and the third have no label" : "the third has no label"));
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
                   ", fewer than the three buttons: a button without an item does nothing when pressed");
    }
    check_ignored_fields(l, 3, "choice dispatch");
}
