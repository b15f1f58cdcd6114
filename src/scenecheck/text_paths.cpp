#include "scenecheck/text_paths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character of a path's segment: a name's, or any byte of UTF-8 beyond
// ASCII.
bool segment_char(char c)
{
    return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '$' || c == '~' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// What ends a word: a blank, a quote, a comma (which also splits labels).
bool word_end(char c)
{
    return c == ' ' || c == '"' || c == ',';
}

// Where the word around `at` begins and ends, without the punctuation
// around it, as in "(D:\notes)." or "'D:\notes'".
std::pair<std::size_t, std::size_t> word_at(std::string_view field, std::size_t at)
{
    std::size_t begin = at;
    while (begin > 0 && !word_end(field[begin - 1])) {
        --begin;
    }
    std::size_t end = at;
    while (end < field.size() && !word_end(field[end])) {
        ++end;
    }
    while (begin < at && std::string_view("('[").find(field[begin]) != std::string_view::npos) {
        ++begin;
    }
    while (end > at + 1 && std::string_view(".;:!?)']").find(field[end - 1]) != std::string_view::npos) {
        --end;
    }
    return {begin, end};
}

// How many runs of backslashes in a word stand between two segments.
std::size_t separators(std::string_view word)
{
    std::size_t found = 0;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] != '\\' || !segment_char(word[i - 1])) {
            continue;
        }
        std::size_t end = i;
        while (end < word.size() && word[end] == '\\') {
            ++end;
        }
        found += end < word.size() && segment_char(word[end]) ? 1 : 0;
        i = end - 1;
    }
    return found;
}

// Whether a word ends in a file's extension: a dot and one to five
// letters or digits after its last backslash.
bool has_extension(std::string_view word)
{
    const std::size_t dot = word.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == word.size() || word.size() - dot - 1 > 5 ||
        word.find('\\', dot) != std::string_view::npos) {
        return false;
    }
    return std::all_of(word.begin() + static_cast<std::ptrdiff_t>(dot) + 1, word.end(),
                       [](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Whether a word reads as a path: a drive, a network name, or two
// backslashes or more each between segments.
bool path_word(std::string_view word, bool& unc)
{
    unc = word.size() > 2 && word[0] == '\\' && word[1] == '\\' && segment_char(word[2]) && word[2] != '.';
    if (unc) {
        return true;
    }
    if (word.size() > 3 && letter(word[0]) && word[1] == ':' && word[2] == '\\') {
        // A drive, its backslash written once or twice.
        const std::size_t after = word.find_first_not_of('\\', 2);
        return after != std::string_view::npos && segment_char(word[after]);
    }
    // Segments alone: two separators or more, and a file's name at the end
    // (an extension), so that words with line breaks between them
    // ("Yes\nNo\nMaybe") are not taken for a path.
    return separators(word) >= 2 && has_extension(word);
}

// A word that goes on a path after a blank, as in "C:\Program Files\x":
// segments with a backslash between them.
bool continues_path(std::string_view word)
{
    return separators(word) >= 1;
}

bool known_escape(char c)
{
    return std::string_view("btnfrs\"'\\01234567").find(c) != std::string_view::npos;
}

// Each run of backslashes in [begin, end) of a field, in order: take(at,
// length).
template <typename Take>
void backslash_runs(std::string_view field, std::size_t begin, std::size_t end, Take take)
{
    for (std::size_t i = begin; i < end;) {
        if (field[i] != '\\') {
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < end && field[i + run] == '\\') {
            ++run;
        }
        take(i, run);
        i += run;
    }
}

// Runs of backslashes in a path: an even run is backslashes written twice;
// in an odd one the last starts an escape. Whether the path has one, and
// where the first stands and whether javac knows them all.
bool take_escapes(std::string_view field, text_path& path)
{
    bool escapes = false;
    backslash_runs(field, path.begin, path.end, [&](std::size_t at, std::size_t run) {
        if (run % 2 == 0) {
            return;
        }
        const std::size_t last = at + run - 1;
        if (!escapes) {
            path.first_escape = last;
        }
        escapes = true;
        path.invalid_escape = path.invalid_escape || last + 1 >= field.size() || !known_escape(field[last + 1]);
    });
    return escapes;
}

} // namespace

std::vector<text_path> written_paths(std::string_view field, std::size_t from)
{
    std::vector<text_path> paths;
    std::size_t at = field.find('\\', from);
    while (at != std::string_view::npos) {
        // A path's backslash has a segment or another backslash after it;
        // most backslashes in texts escape a quote.
        const char next = at + 1 < field.size() ? field[at + 1] : ' ';
        if (!segment_char(next) && next != '\\') {
            at = field.find('\\', at + 1);
            continue;
        }
        auto [begin, end] = word_at(field, at);
        bool unc = false;
        if (!path_word(field.substr(begin, end - begin), unc)) {
            at = field.find('\\', end);
            continue;
        }
        // Words after single blanks that go on with segments are part of it.
        while (end + 1 < field.size() && field[end] == ' ') {
            const auto [next_begin, next_end] = word_at(field, end + 1);
            if (!continues_path(field.substr(next_begin, next_end - next_begin))) {
                break;
            }
            end = next_end;
        }
        text_path path{begin, end, unc};
        const bool escapes = take_escapes(field, path);
        if (escapes) {
            paths.push_back(path);
        }
        at = field.find('\\', end);
    }
    return paths;
}

std::vector<path_insertion> path_repair(std::string_view field, const text_path& path)
{
    std::vector<path_insertion> insertions;
    // The two backslashes of a network name are both the path's: each is
    // written twice. Elsewhere a pair is one backslash written twice
    // already, and an odd run wants one more.
    const std::size_t network_name = path.unc ? path.begin + field.substr(path.begin).find('\\') : SIZE_MAX;
    backslash_runs(field, path.begin, path.end, [&](std::size_t at, std::size_t run) {
        if (at == network_name && run == 2) {
            insertions.push_back({at, 2});
        } else if (run % 2 == 1) {
            insertions.push_back({at, 1});
        }
    });
    return insertions;
}

std::string escapes_named(std::string_view field, const text_path& path)
{
    static constexpr std::array<std::pair<char, std::string_view>, 8> names{{{'n', "a line break"},
                                                                             {'t', "a TAB"},
                                                                             {'r', "a CR"},
                                                                             {'b', "a backspace"},
                                                                             {'f', "a form feed"},
                                                                             {'s', "a space"},
                                                                             {'\'', "a quote"},
                                                                             {'"', "a double quote"}}};
    std::string said;
    std::string seen;
    for (std::size_t i = path.begin; i + 1 < path.end; ++i) {
        if (field[i] != '\\') {
            continue;
        }
        if (field[i + 1] == '\\') {
            ++i;
            continue;
        }
        const char c = field[i + 1];
        if (seen.find(c) != std::string::npos) {
            continue;
        }
        seen += c;
        std::string name = c >= '0' && c <= '7' ? "the character of an octal code" : "";
        for (const auto& [escape, meaning] : names) {
            if (escape == c) {
                name = meaning;
            }
        }
        if (name.empty()) {
            continue;
        }
        said += said.empty() ? "" : ", ";
        said += '\\';
        said += c;
        said += " is ";
        said += name;
    }
    return said;
}
