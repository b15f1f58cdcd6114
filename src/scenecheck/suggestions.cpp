#include "suggestions.h"

#include <dirent.h>

#include <algorithm>

namespace {

// Entries are keyed by a text and what it is: the whole spelling, the
// spelling less its character at a place, less a character anywhere, or
// without case and underscores.
constexpr std::uint64_t whole = 0;
constexpr std::uint64_t less_anywhere = 1;
constexpr std::uint64_t normalized = 2;
constexpr std::uint64_t less_at = 3; // plus the place

std::uint64_t key_of(std::string_view text, std::uint64_t kind)
{
    std::uint64_t h = 0xCBF29CE484222325U ^ (kind * 0x9E3779B97F4A7C15U);
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3U;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9U;
    return h ^ (h >> 32);
}

std::string without(std::string_view text, std::size_t at)
{
    std::string out(text.substr(0, at));
    out.append(text.substr(at + 1));
    return out;
}

std::string lower_without_underscores(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != '_') {
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return out;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace

bool one_edit_apart(std::string_view a, std::string_view b)
{
    // Every one-character spelling is one edit from every other: no guess.
    if (a == b || (a.size() <= 1 && b.size() <= 1)) {
        return false;
    }
    if (a.size() > b.size()) {
        std::swap(a, b);
    }
    if (b.size() - a.size() > 1) {
        return lower_without_underscores(a) == lower_without_underscores(b);
    }
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) {
        ++i;
    }
    if (a.size() < b.size()) { // one inserted into a
        return a.substr(i) == b.substr(i + 1) || lower_without_underscores(a) == lower_without_underscores(b);
    }
    const bool replaced = a.substr(i + 1) == b.substr(i + 1);
    const bool swapped = i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
    return replaced || swapped || lower_without_underscores(a) == lower_without_underscores(b);
}

void spelling_index::add(std::string_view spelling, std::uint32_t scene)
{
    if (spelling.empty() || spelling.size() > longest) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(spellings_.size());
    spellings_.emplace_back(spelling, scene);
    entries_.push_back({key_of(spelling, whole), index});
    entries_.push_back({key_of(lower_without_underscores(spelling), normalized), index});
    for (std::size_t at = 0; at < spelling.size(); ++at) {
        const std::string less = without(spelling, at);
        entries_.push_back({key_of(less, less_at + at), index});
        entries_.push_back({key_of(less, less_anywhere), index});
    }
}

void spelling_index::build()
{
    std::sort(entries_.begin(), entries_.end(), [](const entry& a, const entry& b) {
        return a.key < b.key || (a.key == b.key && a.spelling < b.spelling);
    });
}

void spelling_index::look(std::uint64_t key, std::string_view wanted, std::vector<std::uint32_t>& found) const
{
    auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const entry& e, std::uint64_t k) { return e.key < k; });
    // Two scenes found are enough to know there is no one guess.
    for (; at != entries_.end() && at->key == key && found.size() < 2; ++at) {
        const std::uint32_t scene = spellings_[at->spelling].second;
        if (std::find(found.begin(), found.end(), scene) == found.end() &&
            one_edit_apart(wanted, spellings_[at->spelling].first)) {
            found.push_back(scene);
        }
    }
}

std::optional<std::uint32_t> spelling_index::guess(std::string_view wanted) const
{
    if (entries_.empty() || wanted.empty() || wanted.size() > longest) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> found;
    look(key_of(wanted, less_anywhere), wanted, found); // one inserted
    look(key_of(lower_without_underscores(wanted), normalized), wanted, found);
    for (std::size_t at = 0; at < wanted.size() && found.size() < 2; ++at) {
        const std::string less = without(wanted, at);
        look(key_of(less, whole), wanted, found);        // one deleted
        look(key_of(less, less_at + at), wanted, found); // one replaced
        if (at > 0) {
            look(key_of(less, less_at + at - 1), wanted, found); // neighbours swapped
        }
    }
    if (found.size() != 1) {
        return std::nullopt;
    }
    return found.front();
}

image_folder::image_folder(const std::string& path)
{
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* e = readdir(folder)) {
        names_.emplace_back(e->d_name);
    }
    closedir(folder);
}

std::string image_folder::guess(std::string_view wanted) const
{
    const auto stem = [](std::string_view name) { return lower(name.substr(0, name.rfind('.'))); };
    const std::string wanted_lower = lower(wanted);
    const std::string wanted_stem = stem(wanted);
    std::string by_case;
    std::string by_stem;
    std::size_t cases = 0;
    std::size_t stems = 0;
    for (const std::string& name : names_) {
        if (name == "." || name == "..") {
            continue;
        }
        if (lower(name) == wanted_lower) {
            by_case = name;
            ++cases;
        } else if (stem(name) == wanted_stem) {
            by_stem = name;
            ++stems;
        }
    }
    if (cases == 1) {
        return by_case;
    }
    return cases == 0 && stems == 1 ? by_stem : std::string();
}
