#pragma once

// What javac accepts where scene2java copies a field: a scene identifier
// where an int is expected, a text inside a string literal, and the bytes
// of a source file read as UTF-8.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A fault in a field: where it is (a byte offset in the field) and what is
// wrong, said for the author.
struct field_fault {
    std::size_t at;
    std::string message;
};

// A scene identifier as the story compares it: a number by its value (so
// 010 and 8 are the same scene), a constant by its name.
struct scene_id {
    std::optional<std::int32_t> number;
    std::string_view name; // the name, without blanks or sign
    bool negated = false;  // of a name
    bool plain = false;    // a decimal number written as its value, and nothing else
    std::string name_key;  // the name as javac knows it: without the characters it ignores
};

// The identifier as one text: "#" and the value for a number, the name as
// javac knows it (with a leading "-" when negated) for a constant.
std::string key_text(const scene_id& id);

// Whether `field` is a plain decimal number, of at most nine digits and
// nothing else (no blanks, sign, leading 0 or underscore), the form most
// scene identifiers take; its value in `value` when it is. Inline, as
// every field that names a scene passes here.
inline bool plain_decimal(std::string_view field, std::int32_t& value)
{
    // Nine digits at most: always an int, and never with a leading 0.
    if (field.empty() || field.size() > 9 || field[0] < '1' || field[0] > '9') {
        return false;
    }
    value = 0;
    std::size_t i = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
    }
    return i == field.size();
}

// Reads a scene identifier: optional blanks around an optional sign, then
// a Java int literal (in range as Java has it) or a Java name, possibly
// qualified. Anything else is a fault, even where javac might take it: a
// scene is an int.
// `what` names the field in a fault's message; when it is empty, no
// message is made.
std::optional<scene_id> read_scene_id(std::string_view field, field_fault& fault,
                                      std::string_view what = "the scene identifier");

// Takes one fault of a string literal's inside: its offset in the field and
// what is wrong; returns false when no more are wanted.
using fault_sink = std::function<bool(std::size_t at, std::string_view message)>;

// Every fault that keeps `field` from being the inside of a Java string
// literal, in order, Unicode escapes read first as javac reads them. After
// a fault the field is read on as javac would go on reading it; a
// malformed Unicode escape ends it. Bytes that are not UTF-8 are left to
// first_invalid_utf8.
void string_literal_faults(std::string_view field, const fault_sink& take);

// The first Unicode escape, as javac reads them, that writes a double
// quote, a backslash or a line end into `field`; none when no escape does.
// Such a text means other Java than its bytes say.
std::optional<std::size_t> escape_that_ends_or_escapes(std::string_view field);

// Whether a field holds a double quote or a backslash: only such a field
// can have a fault as a string literal's inside.
bool holds_quote_or_backslash(std::string_view field);
// Where its first double quote or backslash stands; its size when none.
std::size_t quote_or_backslash_at(std::string_view field);

// The first of those faults; none when the field is fine.
std::optional<field_fault> check_string_literal(std::string_view field);

// The size of the value of a string literal's inside, for a field that
// check_string_literal passed: its UTF-16 units, and the bytes it takes in
// a class file (modified UTF-8: a NUL takes two, a character past U+FFFF
// six).
struct string_size {
    std::uint64_t units = 0;
    std::uint64_t class_file_bytes = 0;
};
string_size constant_size(std::string_view field);

// javac refuses a string constant of 65535 units or more ("constant string
// too long") and one of more than 65535 bytes in the class file ("UTF8
// representation ... too long").
inline constexpr std::uint64_t java_string_most_units = 65534;
// A name, as a string of the constant pool, takes at most this many bytes.
inline constexpr std::size_t java_name_most_bytes = 65535;
inline constexpr std::uint64_t java_string_most_bytes = 65535;

// The value of a string literal's inside as UTF-8, escapes resolved, for a
// field that check_string_literal passed; none when it holds a surrogate
// that is not part of a pair (no UTF-8 can say it).
std::optional<std::string> string_value(std::string_view field);

// The offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, no surrogates, nothing past U+10FFFF); none when all is.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that `text` starts with, a
// byte of 0x80 or more; 0 when it starts none.
std::size_t utf8_sequence(std::string_view text);

// A short, printable excerpt of a field for a message: at most `most` bytes
// of it, control bytes and bytes that are not UTF-8 shown as '?'.
std::string excerpt(std::string_view field, std::size_t most = 24);

// 'text', for a message.
std::string quoted(std::string_view text);
