#include "scenesplit/class_file_cost.h"

#include "common/java_syntax.h"

#include "common/byte_search.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A name's bytes, and those of a literal's tail (digits, hex digits, the x
// or b of a prefix, underscores, an L), as a table: every scene of a story
// is looked at here.
constexpr std::array<bool, 256> make_name_bytes()
{
    std::array<bool, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
                   c >= 0x80;
    }
    return table;
}

constexpr std::array<bool, 256> name_bytes = make_name_bytes();

bool is_name_byte(unsigned char c)
{
    return name_bytes[c];
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// An int literal, perhaps negative: javac folds it to one constant.
bool is_literal(std::string_view id)
{
    std::size_t i = !id.empty() && id.front() == '-' ? 1 : 0;
    if (i == id.size() || !is_digit(id[i])) {
        return false;
    }
    while (++i < id.size()) {
        if (!is_name_byte(static_cast<unsigned char>(id[i]))) {
            return false;
        }
    }
    return true;
}

// How many dot-separated names `id` is, or 0 when it is not names alone.
std::uint64_t name_segments(std::string_view id)
{
    std::uint64_t segments = 1;
    bool segment_empty = true;
    for (const char c : id) {
        if (c == '.') {
            if (segment_empty) {
                return 0;
            }
            ++segments;
            segment_empty = true;
        } else if (!is_name_byte(static_cast<unsigned char>(c)) || (segment_empty && is_digit(c))) {
            return 0;
        } else {
            segment_empty = false;
        }
    }
    return segment_empty ? 0 : segments;
}

// Reading one name: a getfield from the host, or from an object further
// out (a host nested in another class), bounded as two more levels.
constexpr std::uint64_t name_fixed_bytes = 9;
// A Fieldref, its NameAndType, the name, the type and the class.
constexpr std::uint64_t name_entries = 5;

// Any other Java: no more, per byte of it, than a name costs.
void add_expression_cost(std::size_t size, class_file_cost& total)
{
    const std::uint64_t units = std::max<std::uint64_t>(size, 1);
    total += {name_fixed_bytes * units, units, name_entries * units};
}

// Whether the unicode escape in `escape` (what follows its backslash: its
// u's, then four hex digits) stands for a quote, a backslash or a line end,
// any of which would end or change the string literal around the text.
bool escape_breaks_literal(std::string_view escape)
{
    escape.remove_prefix(std::min(escape.find_first_not_of('u'), escape.size()));
    if (escape.size() < 4) {
        return true;
    }
    unsigned value = 0;
    for (const char c : escape.substr(0, 4)) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return true;
        }
        value = value * 16 + digit;
    }
    return value == '"' || value == '\\' || value == '\n' || value == '\r';
}

} // namespace

void add_scene_id_cost(std::string_view id, class_file_cost& total)
{
    // Added whole, never field by field: the sum is then read back the way
    // it was written, which the processor forwards without waiting.
    if (is_literal(id)) {
        total += literal_scene_cost;
    } else if (const std::uint64_t segments = name_segments(id)) {
        // Each name after a dot is one getfield or getstatic more.
        total += {name_fixed_bytes + 3 * (segments - 1), 1, name_entries * segments};
    } else {
        add_expression_cost(id.size(), total);
    }
}

std::string_view add_text_cost_or_fault(std::string_view text, class_file_cost& total)
{
    constexpr std::string_view control = "a TAB or a CR inside a text, which scene2java never writes there";
    // The quotes, backslashes and control bytes, sixteen bytes at a time.
    const char* const end = text.data() + text.size();
    bool one_literal = true;
    bool unicode_escapes = false;
    for (const char* p = find_text_mark(text.data(), end); p != end; p = find_text_mark(p, end)) {
        const char c = *p;
        if (c == '\\') {
            const char next = p + 1 < end ? p[1] : '\0';
            if (next == 'u') {
                unicode_escapes = true;
                one_literal = one_literal &&
                              !escape_breaks_literal(std::string_view(p + 1, static_cast<std::size_t>(end - p - 1)));
                ++p;
            } else if (next == '\t' || next == '\r') {
                return control;
            } else {
                p += p + 1 < end ? 2 : 1; // the backslash and the byte it escapes, a backslash among them
            }
        } else if (c == '"') {
            one_literal = false;
            ++p;
        } else if (c == '\t' || c == '\r') {
            return control;
        } else {
            ++p; // another control byte, which a string may hold
        }
    }
    // Read exactly as javac reads them only where there are any.
    if (unicode_escapes && escape_that_ends_or_escapes(text)) {
        return "a Unicode escape in a text writes a double quote, a backslash or a line end: the Java then says "
               "other than the text, and could do otherwise split than unsplit; write \\\" or \\\\ instead";
    }
    if (one_literal) {
        total += plain_text_cost;
    } else {
        add_expression_cost(text.size(), total);
    }
    return {};
}

class_file_cost scene_id_cost(std::string_view id)
{
    class_file_cost cost;
    add_scene_id_cost(id, cost);
    return cost;
}

class_file_cost text_cost(std::string_view text)
{
    // A text scenesplit does not take is priced as any Java of its length.
    class_file_cost cost;
    if (!add_text_cost_or_fault(text, cost).empty()) {
        add_expression_cost(text.size(), cost);
    }
    return cost;
}
