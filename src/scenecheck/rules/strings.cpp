// The rules of identifiers and strings: bad-scene-id, bad-string and
// encoding, field by field.

#include "common/java_syntax.h"
#include "scenecheck/checker_inline.h"
#include "scenecheck/suggestions.h"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <string>

namespace {

// A field of digits, some of them full width (U+FF10 to U+FF19, as an
// input method types them), blanks around: the number in ASCII digits;
// empty for anything else.
std::string ascii_digits(std::string_view field)
{
    const std::size_t begin = field.find_first_not_of(" \f");
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::string_view digits = field.substr(begin, field.find_last_not_of(" \f") + 1 - begin);
    std::string out;
    bool full_width = false;
    for (std::size_t i = 0; i < digits.size();) {
        if (digits[i] >= '0' && digits[i] <= '9') {
            out += digits[i++];
        } else if (digits.substr(i, 2) == "\xEF\xBC" && i + 2 < digits.size() &&
                   static_cast<unsigned char>(digits[i + 2]) >= 0x90 &&
                   static_cast<unsigned char>(digits[i + 2]) <= 0x99) {
            out += static_cast<char>('0' + (static_cast<unsigned char>(digits[i + 2]) - 0x90));
            full_width = true;
            i += 3;
        } else {
            return {};
        }
    }
    return full_width ? out : std::string();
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

} // namespace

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
        // Digits an input method typed full width are plainly the number.
        if (const std::string digits = ascii_digits(field); !digits.empty()) {
            const std::size_t begin = field.find_first_not_of(" \f");
            const std::size_t end = field.find_last_not_of(" \f") + 1;
            const std::array<line_edit, 1> write{{{column + begin, column + end, digits}}};
            report(line, column + begin, rule::bad_scene_id,
                   std::string(what) + " " + quoted(excerpt(field.substr(begin, end - begin), 40)) +
                       " is written in full-width digits, as an input method types them, and javac takes only "
                       "ASCII digits in a number: write " +
                       digits,
                   repair::safe, write);
        } else if (const std::optional<std::int32_t> number = letters_as_digits(trim_blanks(field));
                   number && !fault.message.empty()) {
            report(line, column + fault.at, rule::bad_scene_id,
                   fault.message + "; it holds letters that look like digits (O for 0, l for 1): write " +
                       std::to_string(*number) + " if that number is meant");
        } else if (const std::size_t wide = std::min(field.find("\xE3\x80\x81"), field.find("\xEF\xBC\x8C"));
                   wide != std::string_view::npos && !fault.message.empty()) {
            report(line, column + fault.at, rule::bad_scene_id,
                   fault.message + "; it holds '" + std::string(field.substr(wide, 3)) +
                       "', which is no comma to Java: separate the choices with commas");
        } else {
            report(line, column + fault.at, rule::bad_scene_id, fault.message);
        }
        cost = 0; // the Java does not compile anyway
        return no_scene;
    }
    if (id->number) {
        note_octal(line, column, field, *id->number);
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
    if (!paths_.empty() && field[at] == '\\' && take_path_fault(line, column, field, at, what, message)) {
        return;
    }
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

void script_checker::check_field_encoding(std::size_t line, std::size_t column, std::string_view field)
{
    if (const std::optional<std::size_t> at = first_invalid_utf8(field)) {
        report(line, column + *at, rule::encoding,
               "this byte is not UTF-8, and javac -encoding UTF-8 rejects it: save the script as UTF-8");
    }
}

void script_checker::note_octal(std::size_t line, std::size_t column, std::string_view field, std::int32_t value)
{
    // Blanks around it are allowed; a sign, underscores or a base's letter
    // make no plain run of octal digits, and are left alone.
    const std::size_t begin = field.find_first_not_of(" \f");
    const std::size_t end = field.find_last_not_of(" \f") + 1;
    const std::string_view digits = field.substr(begin, end - begin);
    if (digits.size() < 2 || digits.size() > 9 || digits[0] != '0' ||
        digits.find_first_not_of("01234567") != std::string_view::npos) {
        return;
    }
    const std::int32_t decimal = std::accumulate(digits.begin(), digits.end(), std::int32_t{0},
                                                 [](std::int32_t v, char c) { return v * 10 + (c - '0'); });
    if (decimal != value) {
        octal_mentions_.push_back({line, column + begin, value, decimal, std::string(digits)});
    }
}
