#include "common/java_syntax.h"

#include "common/java_name_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

std::size_t utf8_sequence(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b = bytes[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (bytes[k] < 0x80 || bytes[k] > 0xBF) {
            return 0;
        }
    }
    return length;
}

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\f';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c)
{
    if (is_digit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// Java's reserved words and literals, which are no names.
bool is_reserved(std::string_view word)
{
    static constexpr std::array<std::string_view, 54> reserved{
        "abstract",  "assert",   "boolean",  "break",    "byte",    "case",         "catch",     "char",       "class",
        "const",     "continue", "default",  "do",       "double",  "else",         "enum",      "extends",    "final",
        "finally",   "float",    "for",      "goto",     "if",      "implements",   "import",    "instanceof", "int",
        "interface", "long",     "native",   "new",      "package", "private",      "protected", "public",     "return",
        "short",     "static",   "strictfp", "super",    "switch",  "synchronized", "this",      "throw",      "throws",
        "transient", "try",      "void",     "volatile", "while",   "true",         "false",     "null",       "_"};
    return std::find(reserved.begin(), reserved.end(), word) != reserved.end();
}

// The digits of a literal between its prefix and its end: not empty, no
// underscore first or last, each a digit of the base. Returns the value,
// or none when malformed or past `most`.
std::optional<std::uint64_t> digits_value(std::string_view digits, unsigned base, std::uint64_t most,
                                          bool& out_of_range)
{
    out_of_range = false;
    if (digits.empty() || digits.front() == '_' || digits.back() == '_') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c == '_') {
            continue;
        }
        if (!is_hex_digit(c) || static_cast<unsigned>(hex_value(c)) >= base) {
            return std::nullopt;
        }
        value = value * base + static_cast<unsigned>(hex_value(c));
        if (value > most) {
            out_of_range = true;
            return std::nullopt;
        }
    }
    return value;
}

// Reads a Java int literal; its value as Java's int has it, before the sign.
std::optional<std::uint32_t> int_literal(std::string_view literal, bool negated, std::string& why)
{
    bool out_of_range = false;
    std::optional<std::uint64_t> value;
    if (literal.size() > 1 && literal[0] == '0' && (literal[1] == 'x' || literal[1] == 'X')) {
        value = digits_value(literal.substr(2), 16, 0xFFFFFFFFU, out_of_range);
    } else if (literal.size() > 1 && literal[0] == '0' && (literal[1] == 'b' || literal[1] == 'B')) {
        value = digits_value(literal.substr(2), 2, 0xFFFFFFFFU, out_of_range);
    } else if (literal.size() > 1 && literal[0] == '0') {
        // A leading 0 makes an octal number; underscores may follow it.
        const std::string_view rest = literal.substr(1);
        const bool all_digits = std::all_of(rest.begin(), rest.end(), [](char c) { return is_digit(c) || c == '_'; });
        if (all_digits && rest.back() != '_' &&
            std::any_of(rest.begin(), rest.end(), [](char c) { return c == '8' || c == '9'; })) {
            why = quoted(excerpt(literal)) +
                  " starts with 0, which makes it an octal number, and 8 and 9 are no octal digits;"
                  " write it without the leading 0";
            return std::nullopt;
        }
        std::size_t skip = rest.find_first_not_of('_');
        value = skip == std::string_view::npos ? std::nullopt
                                               : digits_value(rest.substr(skip), 8, 0xFFFFFFFFU, out_of_range);
    } else {
        value = digits_value(literal, 10, negated ? 0x80000000U : 0x7FFFFFFFU, out_of_range);
    }
    if (value) {
        return static_cast<std::uint32_t>(*value);
    }
    if (out_of_range) {
        why = quoted(excerpt(literal)) + " is out of the range of a Java int (-2147483648 to 2147483647)";
    } else {
        why = quoted(excerpt(literal)) + " is not a Java int literal";
    }
    return std::nullopt;
}

// Where the first double quote or backslash of `text` is, or its size
// when it has none: sixteen bytes at a time, with the vector types that
// g++ and clang++ map onto the machine's SIMD instructions.
std::size_t first_quote_or_backslash(std::string_view text)
{
    constexpr std::size_t width = 16;
    using chunk = unsigned char __attribute__((vector_size(width)));
    if (text.size() < width || std::endian::native != std::endian::little) {
        std::size_t at = 0;
        while (at < text.size() && text[at] != '"' && text[at] != '\\') {
            ++at;
        }
        return at;
    }
    // Chunk by chunk; the last chunk is the text's last sixteen bytes, which
    // may overlap the one before: the bytes seen twice hold no hit.
    for (std::size_t i = 0;; i += width) {
        i = std::min(i, text.size() - width);
        chunk bytes;
        std::memcpy(&bytes, text.data() + i, width);
        const chunk hits = (bytes == '"') | (bytes == '\\'); // lanes of all ones or zeros
#if defined(__SSE2__)
        // One bit a byte, in one instruction.
        if (const auto marks = static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(hits))); marks != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(marks));
        }
#else
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, width);
        if (halves[0] != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(halves[0])) / 8; // the first byte is the lowest
        }
        if (halves[1] != 0) {
            return i + 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
        }
#endif
        if (i + width == text.size()) {
            return text.size();
        }
    }
}

// The length of the well-formed UTF-8 sequence that `text` starts with (its
// first byte not ASCII), or 0 when it is not one.

bool in_table(std::span<const code_range> table, std::uint32_t code)
{
    const auto after = std::upper_bound(table.begin(), table.end(), code,
                                        [](std::uint32_t c, const code_range& r) { return c < r.first; });
    return after != table.begin() && code <= std::prev(after)->last;
}

// The code point that `text` starts with, and its length in bytes; length
// 0 when it is not well-formed UTF-8.
std::pair<std::uint32_t, std::size_t> first_code_point(std::string_view text)
{
    const auto b = static_cast<unsigned char>(text[0]);
    if (b < 0x80) {
        return {b, 1};
    }
    const std::size_t length = utf8_sequence(text);
    if (length == 0) {
        return {0, 0};
    }
    std::uint32_t code = b & (0xFFU >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        code = code << 6 | (static_cast<unsigned char>(text[k]) & 0x3FU);
    }
    return {code, length};
}

// Whether a name javac reads as it stands: ASCII letters, digits, _ and $.
bool plain_name_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Reads one part of a name as javac does: a character that may start a
// name, then characters that may go on with one. The characters javac
// ignores in names (soft hyphens, most control characters) are left out of
// `key`. False when it is no name.
bool name_part(std::string_view part, std::string& key)
{
    if (part.empty()) {
        return false;
    }
    if (std::all_of(part.begin(), part.end(), plain_name_byte)) {
        key.append(part);
        return !(part[0] >= '0' && part[0] <= '9');
    }
    for (std::size_t i = 0; i < part.size();) {
        const auto [code, length] = first_code_point(part.substr(i));
        if (length == 0 || !in_table(i == 0 ? std::span<const code_range>(java_name_start)
                                            : std::span<const code_range>(java_name_part),
                                     code)) {
            return false;
        }
        // javac skips an ignorable character only when it is one UTF-16
        // unit: past U+FFFF it keeps it as part of the name.
        if (code > 0xFFFF || !in_table(java_name_ignorable, code)) {
            key.append(part.substr(i, length));
        }
        i += length;
    }
    return true;
}

// Reads a Java name, possibly qualified, blanks allowed around its dots:
// the whole of `name` or nothing. `key` gets the name as javac knows it.
bool qualified_name(std::string_view name, std::string& key)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        std::string_view part = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        while (!part.empty() && is_blank(part.front())) {
            part.remove_prefix(1);
        }
        while (!part.empty() && is_blank(part.back())) {
            part.remove_suffix(1);
        }
        const std::size_t key_start = key.size();
        if (!name_part(part, key) || is_reserved(std::string_view(key).substr(key_start))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        key += '.';
        start = dot + 1;
    }
}

// What a name the generated blocks use themselves is, in the handler they
// go into; empty for any other name.
std::string_view handler_name(std::string_view key)
{
    // Its first part: what follows a dot is read in what that part names
    // (jb.length is the buttons' count).
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> own{{
        {"e", "there it is the click, an event, which hides any constant of that name"},
        {"jb", "there it is the three buttons"},
        {"jl0", "there it is the label that shows the text"},
        {"m_scene", "there it is the scene itself, so 'if( m_scene == m_scene )' holds on every click"},
        {"image", "in the example player it is the image's name"},
        {"listener", "in the example player it is what repaints the window"},
    }};
    const std::string_view first = key.substr(0, key.find('.'));
    const auto* const found =
        std::find_if(own.begin(), own.end(), [&](const auto& name) { return name.first == first; });
    return found == own.end() ? std::string_view() : found->second;
}

// The most bytes a part of a name takes in the class file (modified
// UTF-8: a character past U+FFFF takes six).
std::size_t longest_part_in_class_file(std::string_view key)
{
    std::size_t longest = 0;
    std::size_t bytes = 0;
    for (const char c : key) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '.') {
            bytes = 0;
            continue;
        }
        // A lead byte of four stands for a pair of three-byte halves.
        bytes += b >= 0xF0 ? 3 : 1;
        longest = std::max(longest, bytes);
    }
    return longest;
}

// The value of an int literal with its sign; none, with `why` said unless
// it is no literal at all, when it is not one in range.
std::optional<std::int32_t> int_value(std::string_view core, bool negated, std::string& why)
{
    if (!std::all_of(core.begin(), core.end(), [](char c) {
            return is_hex_digit(c) || c == '_' || c == 'x' || c == 'X' || c == 'b' || c == 'B';
        })) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> value = int_literal(core, negated, why);
    if (!value) {
        return std::nullopt;
    }
    const std::uint32_t bits = negated ? 0U - *value : *value;
    return static_cast<std::int32_t>(bits);
}

// What is wrong with a string literal's inside, said for the author.
constexpr std::string_view bare_quote = "a double quote ends the Java string early: write \\\" for a double quote";
constexpr std::string_view escaped_quote =
    R"(\u0022 is a double quote to javac and ends the string early: write \" for a double quote)";
constexpr std::string_view escaped_line_end =
    "this Unicode escape is a line end to javac, which no string may hold: write \\n or \\r";
constexpr std::string_view backslash_at_the_end =
    R"(a \ at the end of the text escapes the closing double quote: write \\ for a backslash)";
constexpr std::string_view no_escape = "this backslash does not start a Java escape: write \\\\ for a backslash (the "
                                       "escapes are \\b \\t \\n \\f \\r \\s \\\" \\' \\\\ and octal ones)";
constexpr std::string_view malformed_unicode_escape =
    R"(malformed Unicode escape: \u takes four hex digits (write \\ for a backslash))";

// How many octal digits an escape takes from `at` on, where one stands: up
// to three, three only when the first is 0 to 3.
std::size_t octal_escape_digits(std::string_view text, std::size_t at)
{
    const std::size_t most = text[at] <= '3' ? 3 : 2;
    std::size_t taken = 1;
    while (taken < most && at + taken < text.size() && text[at + taken] >= '0' && text[at + taken] <= '7') {
        ++taken;
    }
    return taken;
}

// The faults of a string literal's inside that holds no Unicode escape,
// from `start` on, from one quote or backslash to the next; each goes to
// `take` (offset, message), which returns false to stop.
template <class Take>
void check_raw_escapes(std::string_view text, std::size_t start, Take take)
{
    for (std::size_t k = start; k < text.size(); ++k) {
        k += first_quote_or_backslash(text.substr(k));
        if (k == text.size()) {
            return;
        }
        const char c = text[k];
        if (c == '"') {
            if (!take(k, bare_quote)) {
                return;
            }
            continue;
        }
        if (c != '\\') {
            continue;
        }
        if (k + 1 == text.size()) {
            take(k, backslash_at_the_end);
            return;
        }
        const char next = text[k + 1];
        static constexpr std::string_view simple = "btnfrs\"'\\";
        if (simple.find(next) != std::string_view::npos) {
            ++k;
            continue;
        }
        if (next >= '0' && next <= '7') {
            k += octal_escape_digits(text, k + 1);
            continue;
        }
        if (!take(k, no_escape)) { // read on as if it were a backslash of its own
            return;
        }
    }
}

// A character of a field as javac reads it: its code point, where it
// stands in the field, and whether a Unicode escape wrote it.
struct source_char {
    std::uint32_t code;
    std::size_t at;
    bool escaped;
};

// The characters of a field as javac reads them, one at a time: Unicode
// escapes read first (a backslash starts one only after an even number of
// backslashes), UTF-8 decoded. Holds no copy of the field, and is copied
// to look ahead.
class source_reader {
public:
    explicit source_reader(std::string_view field) : field_(field) { }

    // The next character; false at the end, or at a malformed Unicode
    // escape, which `fault` then names.
    bool next(source_char& c, std::optional<field_fault>& fault)
    {
        if (at_ >= field_.size()) {
            return false;
        }
        const auto b = static_cast<unsigned char>(field_[at_]);
        // As javac 17 reads them: a backslash starts an escape right after
        // another escape, or when it is not the second of a pair; a
        // backslash an escape wrote pairs with the next one as a written
        // one does.
        if (b == '\\' && (after_escape_ || !odd_backslash_) && at_ + 1 < field_.size() && field_[at_ + 1] == 'u') {
            std::size_t j = at_ + 1;
            while (j < field_.size() && field_[j] == 'u') {
                ++j;
            }
            if (j + 4 > field_.size() ||
                !std::all_of(field_.begin() + static_cast<std::ptrdiff_t>(j),
                             field_.begin() + static_cast<std::ptrdiff_t>(j + 4), is_hex_digit)) {
                fault = field_fault{at_, std::string(malformed_unicode_escape)};
                return false;
            }
            c = {0, at_, true};
            for (std::size_t k = j; k < j + 4; ++k) {
                c.code = c.code * 16 + static_cast<std::uint32_t>(hex_value(field_[k]));
            }
            at_ = j + 4;
            odd_backslash_ = c.code == '\\' && !odd_backslash_;
            after_escape_ = true;
            return true;
        }
        odd_backslash_ = b == '\\' && !odd_backslash_;
        after_escape_ = false;
        c = {b, at_, false};
        const std::size_t length = b < 0x80 ? 1 : utf8_sequence(field_.substr(at_));
        if (length <= 1) { // ASCII, or a byte that is not UTF-8 (the encoding rule speaks of it)
            ++at_;
            return true;
        }
        c.code = b & (0xFFU >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            c.code = c.code << 6 | (static_cast<unsigned char>(field_[at_ + k]) & 0x3FU);
        }
        at_ += length;
        return true;
    }

private:
    std::string_view field_;
    std::size_t at_ = 0;
    bool odd_backslash_ = false; // the last character the first of a pair of backslashes
    bool after_escape_ = false;
};

// The fault a character is on its own inside a string literal: a double
// quote, or a line end (only an escape can write one into a field); empty
// when none.
std::string_view lone_fault(const source_char& c)
{
    if (c.code == '"') {
        return c.escaped ? escaped_quote : bare_quote;
    }
    if (c.code == '\n' || c.code == '\r') {
        return escaped_line_end;
    }
    return {};
}

bool is_octal(std::uint32_t code)
{
    return code >= '0' && code <= '7';
}

// After the first digit of an octal escape: takes up to two more, three
// digits in all only when the first is 0 to 3.
void skip_octal_digits(source_reader& reader, std::uint32_t first)
{
    const std::size_t most = first <= '3' ? 3 : 2;
    for (std::size_t taken = 1; taken < most; ++taken) {
        source_reader ahead = reader;
        source_char digit{};
        std::optional<field_fault> fault; // read again as it comes
        if (!ahead.next(digit, fault) || !is_octal(digit.code)) {
            return;
        }
        reader = ahead;
    }
}

// The faults of a string literal's inside that holds a Unicode escape,
// read as javac reads it, character by character; each goes to `take`
// (offset, message), which returns false to stop.
template <class Take>
void check_escapes_as_javac(std::string_view field, Take take)
{
    source_reader reader(field);
    source_char c{};
    std::optional<field_fault> fault;
    while (reader.next(c, fault)) {
        if (const std::string_view lone = lone_fault(c); !lone.empty()) {
            if (!take(c.at, lone)) {
                return;
            }
            continue;
        }
        if (c.code != '\\') {
            continue;
        }
        source_char next{};
        if (!reader.next(next, fault)) {
            if (!fault) {
                take(c.at, backslash_at_the_end);
                return;
            }
            break;
        }
        static constexpr std::string_view simple = "btnfrs\"'\\";
        if (next.code < 0x80 && simple.find(static_cast<char>(next.code)) != std::string_view::npos) {
            continue;
        }
        if (is_octal(next.code)) {
            skip_octal_digits(reader, next.code);
            continue;
        }
        if (!take(c.at, no_escape)) {
            return;
        }
        if (const std::string_view lone = lone_fault(next); !lone.empty() && !take(next.at, lone)) {
            return;
        }
    }
    // The reader stops at a malformed escape, which ends what javac reads.
    if (fault) {
        take(fault->at, malformed_unicode_escape);
    }
}

// The units of a string literal's value: the reader's, escapes resolved.
// The field has passed check_string_literal.
template <class Take>
void for_each_value_unit(std::string_view field, Take take)
{
    source_reader reader(field);
    std::optional<field_fault> fault; // none: the field has been checked
    source_char c{};
    // A character past U+FFFF is two units, its surrogates.
    const auto unit = [&](std::uint32_t code) {
        if (code > 0xFFFF) {
            take(0xD800 + ((code - 0x10000) >> 10));
            take(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            take(code);
        }
    };
    bool more = reader.next(c, fault);
    while (more) {
        if (c.code != '\\') {
            unit(c.code);
            more = reader.next(c, fault);
            continue;
        }
        source_char escape{};
        if (!reader.next(escape, fault)) {
            return;
        }
        if (escape.code >= '0' && escape.code <= '7') {
            // Up to three octal digits, three only when the first is 0 to 3.
            std::uint32_t value = escape.code - '0';
            const std::size_t most = escape.code <= '3' ? 3 : 2;
            std::size_t taken = 1;
            more = reader.next(c, fault);
            while (more && taken < most && c.code >= '0' && c.code <= '7') {
                value = value * 8 + (c.code - '0');
                ++taken;
                more = reader.next(c, fault);
            }
            unit(value);
            continue;
        }
        static constexpr std::string_view letters = "btnfrs";
        static constexpr std::array<std::uint32_t, 6> codes{0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x20};
        const std::size_t letter =
            escape.code < 0x80 ? letters.find(static_cast<char>(escape.code)) : std::string_view::npos;
        unit(letter == std::string_view::npos ? escape.code : codes[letter]); // " ' and \\ stand for themselves
        more = reader.next(c, fault);
    }
}

} // namespace

std::string key_text(const scene_id& id)
{
    if (id.number) {
        std::string key(1, '#');
        key += std::to_string(*id.number);
        return key;
    }
    std::string key(id.negated ? "-" : "");
    key.append(id.name_key);
    return key;
}

std::optional<scene_id> read_scene_id(std::string_view field, field_fault& fault, std::string_view what)
{
    // Most identifiers are plain decimal numbers.
    if (std::int32_t value = 0; plain_decimal(field, value)) {
        return scene_id{value, {}, false, true, {}};
    }
    // The message is made only when it is wanted: a line may hold
    // millions of faulty choices.
    const auto fail = [&](const auto& message) {
        fault = {0, what.empty() ? std::string() : message()};
        return std::nullopt;
    };
    const auto not_an_int = [&] {
        return fail([&] {
            return std::string(what) + " " + quoted(excerpt(field)) +
                   " is not a Java int: a scene is a Java int, a number or the name of an int constant";
        });
    };
    std::size_t begin = 0;
    std::size_t end = field.size();
    while (begin < end && is_blank(field[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(field[end - 1])) {
        --end;
    }
    if (begin == end) {
        return fail([&] { return std::string(what) + " is empty: write a number, or the name of an int constant"; });
    }
    bool negated = false;
    if (field[begin] == '+' || field[begin] == '-') {
        negated = field[begin] == '-';
        ++begin;
        while (begin < end && is_blank(field[begin])) {
            ++begin;
        }
    }
    const std::string_view core = field.substr(begin, end - begin);
    if (core.empty()) {
        return fail([&] {
            return std::string(what) + " " + quoted(excerpt(field)) +
                   " has a sign and no number: a scene is a Java int, a number or the name of an int constant";
        });
    }
    if (is_digit(core[0])) {
        std::string why;
        if (const std::optional<std::int32_t> value = int_value(core, negated, why)) {
            return scene_id{*value, {}, false, false, {}};
        }
        return why.empty() ? not_an_int() : fail([&] { return std::string(what) + " " + why; });
    }
    if (std::string key; qualified_name(core, key)) {
        if (const std::string_view own = handler_name(key); !own.empty()) {
            return fail([&] {
                return std::string(what) + " " + quoted(key) +
                       " is a name of the handler the blocks go into: " + std::string(own) +
                       ", not a scene; give the scene another name";
            });
        }
        if (const std::size_t bytes = longest_part_in_class_file(key); bytes > java_name_most_bytes) {
            return fail([&] {
                return std::string(what) + " " + quoted(excerpt(key)) + " takes " + std::to_string(bytes) +
                       " bytes in the class file, which holds at most " + std::to_string(java_name_most_bytes) +
                       " for a name (javac: too long for the constant pool): give the scene a shorter name";
            });
        }
        return scene_id{std::nullopt, core, negated, false, std::move(key)};
    }
    return not_an_int();
}

std::optional<std::size_t> escape_that_ends_or_escapes(std::string_view field)
{
    if (field.find("\\u") == std::string_view::npos) {
        return std::nullopt;
    }
    source_reader reader(field);
    source_char c{};
    std::optional<field_fault> malformed;
    while (reader.next(c, malformed)) {
        if (c.escaped && (c.code == '"' || c.code == '\\' || c.code == '\n' || c.code == '\r')) {
            return c.at;
        }
    }
    return std::nullopt;
}

bool holds_quote_or_backslash(std::string_view field)
{
    return first_quote_or_backslash(field) != field.size();
}

std::size_t quote_or_backslash_at(std::string_view field)
{
    return first_quote_or_backslash(field);
}

void string_literal_faults(std::string_view field, const fault_sink& take)
{
    // Most texts hold neither quote nor backslash. The others are read byte
    // by byte from the first, and with javac's whole model only when they
    // may hold a Unicode escape.
    const std::size_t first = first_quote_or_backslash(field);
    if (first == field.size()) {
        return;
    }
    if (field.find("\\u", first) == std::string_view::npos) {
        check_raw_escapes(field, first, take);
    } else {
        check_escapes_as_javac(field, take);
    }
}

std::optional<field_fault> check_string_literal(std::string_view field)
{
    std::optional<field_fault> first;
    string_literal_faults(field, [&](std::size_t at, std::string_view message) {
        first = field_fault{at, std::string(message)};
        return false;
    });
    return first;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Eight bytes at a time, up to the first that is not ASCII.
        if (i + 8 <= size) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, bytes + i, 8);
            const std::uint64_t high = eight & 0x8080808080808080U;
            if (high == 0) {
                i += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                i += static_cast<std::size_t>(std::countr_zero(high)) / 8; // the first byte is the lowest
            }
        }
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence(std::string_view(text).substr(i));
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::nullopt;
}

namespace {

// Characters an author cannot see in a message, or cannot tell from a
// space: control characters, and those that print as nothing or as a blank
// (a byte order mark, zero-width and directional marks, the spaces of other
// widths, the ideographic space an input method types, Hangul fillers).
bool invisible(std::uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0xA0) || code == 0xAD || code == 0x34F || code == 0x61C ||
           code == 0x115F || code == 0x1160 || code == 0x180E || (code >= 0x2000 && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202F) || (code >= 0x205F && code <= 0x206F) || code == 0x3000 ||
           code == 0x3164 || code == 0xFFA0 || code == 0xFEFF;
}

// "<U+FEFF>".
std::string named(std::uint32_t code)
{
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out = "<U+";
    const int digits = code > 0xFFFF ? 6 : 4;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += hex[(code >> shift) & 0xF];
    }
    out += '>';
    return out;
}

} // namespace

std::string excerpt(std::string_view field, std::size_t most)
{
    const std::string_view head = field.substr(0, most);
    if (std::all_of(head.begin(), head.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        std::string shown(head);
        if (head.size() < field.size()) {
            shown += "...";
        }
        return shown;
    }
    // Invisible characters are named, bytes that are not UTF-8 shown as '?'.
    std::string shown;
    std::size_t i = 0;
    while (i < field.size() && shown.size() < most) {
        const auto b = static_cast<unsigned char>(field[i]);
        const std::size_t length = b < 0x80 ? 1 : utf8_sequence(field.substr(i));
        if (length == 0) {
            shown += '?';
            ++i;
            continue;
        }
        std::uint32_t code = length == 1 ? b : b & (0xFFU >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            code = code << 6 | (static_cast<unsigned char>(field[i + k]) & 0x3FU);
        }
        if (invisible(code)) {
            shown += named(code);
        } else {
            shown.append(field.substr(i, length));
        }
        i += length;
    }
    if (i < field.size()) {
        shown += "...";
    }
    return shown;
}

std::string quoted(std::string_view text)
{
    // Built by appending: g++ 12 warns falsely (-Wrestrict) when a string
    // is prepended to.
    std::string out(1, '\'');
    out.append(text);
    out += '\'';
    return out;
}

string_size constant_size(std::string_view field)
{
    string_size size;
    for_each_value_unit(field, [&](std::uint32_t unit) {
        ++size.units;
        size.class_file_bytes += unit == 0 ? 2 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    });
    return size;
}

std::optional<std::string> string_value(std::string_view field)
{
    std::string value;
    std::uint32_t high = 0; // a high surrogate waiting for its low one
    bool whole = true;
    const auto put = [&](std::uint32_t code) {
        if (code < 0x80) {
            value += static_cast<char>(code);
        } else if (code < 0x800) {
            value += static_cast<char>(0xC0 | code >> 6);
            value += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            value += static_cast<char>(0xE0 | code >> 12);
            value += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            value += static_cast<char>(0xF0 | code >> 18);
            value += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            value += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    for_each_value_unit(field, [&](std::uint32_t unit) {
        if (high != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                return;
            }
            whole = false;
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            whole = false;
        } else {
            put(unit);
        }
    });
    if (!whole || high != 0) {
        return std::nullopt;
    }
    return value;
}
