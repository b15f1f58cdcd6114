#include "scenecheck/suggestions.h"

#include <dirent.h>

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

// Entries are keyed by a text and what it is: the whole spelling, the
// spelling less its character at a place, or without case and underscores.
constexpr std::size_t whole = 0;
constexpr std::size_t normalized = 1;
constexpr std::size_t less_at = 2; // plus the place

std::uint64_t mixed(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDU;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53U;
    return h ^ (h >> 33);
}

// The keys of a spelling and of it less one character, each in constant
// time: a polynomial hash in a base drawn with the seed (its prefixes and
// suffixes kept), mixed with the kind of key and the seed.
class spelling_keys {
public:
    // `kinds`: per kind of key, what it is mixed with; its first entry is
    // the base of the hash.
    spelling_keys(std::string_view text, const std::uint64_t* kinds) : size_(text.size()), kinds_(kinds)
    {
        const std::uint64_t base = kinds[0] | 1U;
        power_[0] = 1;
        prefix_[0] = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            power_[i + 1] = power_[i] * base;
            prefix_[i + 1] = prefix_[i] * base + static_cast<unsigned char>(text[i]) + 1U;
        }
        suffix_[size_] = 0;
        for (std::size_t i = size_; i-- > 0;) {
            suffix_[i] = suffix_[i + 1] + (static_cast<unsigned char>(text[i]) + 1U) * power_[size_ - 1 - i];
        }
    }

    // The whole text's key.
    [[nodiscard]] std::uint64_t whole(std::size_t kind) const { return key(prefix_[size_], kind); }
    // The key of the text less its character at `at`.
    [[nodiscard]] std::uint64_t less(std::size_t at, std::size_t kind) const
    {
        return key(prefix_[at] * power_[size_ - 1 - at] + suffix_[at + 1], kind);
    }

private:
    [[nodiscard]] std::uint64_t key(std::uint64_t hash, std::size_t kind) const
    {
        return mixed(hash ^ kinds_[kind + 1]);
    }

    static constexpr std::size_t most = spelling_index::longest + 1;
    std::size_t size_;
    const std::uint64_t* kinds_;
    std::uint64_t power_[most + 1];
    std::uint64_t prefix_[most + 1];
    std::uint64_t suffix_[most + 1];
};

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

} // namespace

std::string lower_ascii(std::string_view text)
{
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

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

spelling_index::spelling_index(std::uint64_t seed) : kinds_()
{
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        kinds_[k] = mixed(seed + k);
    }
}

void spelling_index::add(std::string_view spelling, std::uint32_t scene)
{
    if (!spelling.empty() && spelling.size() <= longest) {
        spellings_.emplace_back(spelling, scene);
        lengths_ |= std::uint64_t{1} << spelling.size();
        normalized_lengths_ |= std::uint64_t{1} << lower_without_underscores(spelling).size();
    }
}

template <class Take>
void spelling_index::for_each_key(std::uint32_t index, Take take) const
{
    const std::string_view spelling = spellings_[index].first;
    const spelling_keys keys(spelling, kinds_.data());
    take(keys.whole(whole));
    take(spelling_keys(lower_without_underscores(spelling), kinds_.data()).whole(normalized));
    for (std::size_t at = 0; at < spelling.size(); ++at) {
        take(keys.less(at, less_at + at));
    }
}

void spelling_index::build()
{
    // Placed by the top bits of their keys, which a seed drawn for each
    // index spreads whatever the spellings: a counting sort in two passes,
    // the keys made again in the second rather than held.
    const std::size_t count = std::accumulate(spellings_.begin(), spellings_.end(), std::size_t{0},
                                              [](std::size_t sum, const auto& s) { return sum + 2 + s.first.size(); });
    // A few entries a bucket, on average.
    std::size_t buckets = 1;
    while (buckets * 4 < count) {
        buckets *= 2;
    }
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(buckets));
    first_.assign(buckets + 1, 0);
    for (std::uint32_t k = 0; k < spellings_.size(); ++k) {
        for_each_key(k, [&](std::uint64_t key) { ++first_[bucket(key) + 1]; });
    }
    for (std::size_t b = 1; b < first_.size(); ++b) {
        first_[b] += first_[b - 1];
    }
    entries_.resize(count);
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    for (std::uint32_t k = 0; k < spellings_.size(); ++k) {
        for_each_key(k, [&](std::uint64_t key) {
            entries_[next[bucket(key)]++] = {static_cast<std::uint32_t>(key), k};
        });
    }
}

void spelling_index::look(std::uint64_t key, std::string_view wanted, found_scenes& found) const
{
    const std::size_t b = bucket(key);
    // Two scenes found are enough to know there is no one guess; a match
    // of the key's low half is a candidate that one_edit_apart judges.
    for (std::size_t k = first_[b]; k < first_[b + 1] && found.size < 2; ++k) {
        const entry* at = &entries_[k];
        if (at->key != static_cast<std::uint32_t>(key)) {
            continue;
        }
        const std::uint32_t scene = spellings_[at->spelling].second;
        if ((found.size == 0 || found.scenes[0] != scene) && one_edit_apart(wanted, spellings_[at->spelling].first)) {
            found.scenes[found.size++] = scene;
        }
    }
}

std::optional<std::uint32_t> spelling_index::guess(std::string_view wanted) const
{
    if (spellings_.empty() || wanted.empty() || wanted.size() > longest) {
        return std::nullopt;
    }
    // Only lengths some spelling has are looked up.
    const auto has = [](std::uint64_t lengths, std::size_t n) { return n <= longest && ((lengths >> n) & 1U) != 0; };
    const std::size_t n = wanted.size();
    found_scenes found;
    const spelling_keys keys(wanted, kinds_.data());
    if (const std::string plain = lower_without_underscores(wanted); has(normalized_lengths_, plain.size())) {
        look(spelling_keys(plain, kinds_.data()).whole(normalized), wanted, found);
    }
    for (std::size_t at = 0; at <= n && found.size < 2; ++at) {
        if (has(lengths_, n + 1)) {
            look(keys.whole(less_at + at), wanted, found); // one inserted at `at`
        }
        if (at == n) {
            break;
        }
        if (has(lengths_, n - 1)) {
            look(keys.less(at, whole), wanted, found); // one deleted
        }
        if (has(lengths_, n)) {
            look(keys.less(at, less_at + at), wanted, found); // one replaced
            if (at > 0) {
                look(keys.less(at, less_at + at - 1), wanted, found); // neighbours swapped
            }
        }
    }
    if (found.size != 1) {
        return std::nullopt;
    }
    return found.scenes[0];
}

image_folder::image_folder(const std::string& path)
{
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        return;
    }
    // Each file under its name in lower case and under its stem, so that a
    // guess looks up two entries and compares no pair.
    const auto add = [](std::unordered_map<std::string, found>& by, std::string key, const std::string& name) {
        found& f = by[std::move(key)];
        f.name = name;
        ++f.count;
    };
    while (const dirent* e = readdir(folder)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            add(by_case_, lower_ascii(name), name);
            add(by_stem_, stem_of(name), name);
        }
    }
    closedir(folder);
}

std::string image_folder::stem_of(std::string_view name)
{
    return lower_ascii(name.substr(0, name.rfind('.')));
}

std::string image_folder::guess(std::string_view wanted) const
{
    // One file that differs only in case; else, when none does, one that
    // differs in case and extension.
    const auto by_case = by_case_.find(lower_ascii(wanted));
    if (by_case != by_case_.end()) {
        return by_case->second.count == 1 ? by_case->second.name : std::string();
    }
    const auto by_stem = by_stem_.find(stem_of(wanted));
    return by_stem != by_stem_.end() && by_stem->second.count == 1 ? by_stem->second.name : std::string();
}

std::optional<std::int32_t> letters_as_digits(std::string_view field)
{
    std::int32_t value = 0;
    bool letter = false;
    bool digit = false;
    if (field.empty() || field.size() > 9) {
        return std::nullopt;
    }
    for (const char c : field) {
        int d = 0;
        if (c >= '0' && c <= '9') {
            d = c - '0';
            digit = true;
        } else if (c == 'O' || c == 'o') {
            letter = true;
        } else if (c == 'l' || c == 'I') {
            d = 1;
            letter = true;
        } else {
            return std::nullopt;
        }
        value = value * 10 + d;
    }
    return letter && digit ? std::optional<std::int32_t>(value) : std::nullopt;
}
