#pragma once

// Guesses at what an author meant: a scene for one no line defines, a file
// for an image that is not there. A guess is made only when one candidate
// stands out; none is better than a wild one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text with A to Z in lower case.
std::string lower_ascii(std::string_view text);

// Whether two spellings are one edit apart: a character inserted, deleted
// or replaced, two neighbours swapped, or the same but for case and
// underscores (ROOM1 and room_1). Two spellings of one character each are
// never taken as one edit apart: any digit would be a guess for any other.
bool one_edit_apart(std::string_view a, std::string_view b);

// A field of digits and the letters that look like them (O and o for 0, l
// and I for 1), at least one of each: the number it looks like.
std::optional<std::int32_t> letters_as_digits(std::string_view field);

// Spellings indexed by what one edit can change, so that a guess looks at
// a few entries and never compares every pair.
class spelling_index {
public:
    // `seed` places the entries; drawn for each index, no input can aim at it.
    explicit spelling_index(std::uint64_t seed);

    // Spellings longer than this are not guessed at.
    static constexpr std::size_t longest = 40;

    void add(std::string_view spelling, std::uint32_t scene);
    // After the last add().
    void build();
    // The one scene whose spelling is one edit from `wanted`; none when no
    // scene is, or more than one.
    [[nodiscard]] std::optional<std::uint32_t> guess(std::string_view wanted) const;

private:
    struct entry {
        std::uint32_t key;      // the low half of its key; the top bits are its bucket
        std::uint32_t spelling; // index into spellings_
    };
    // Each key of a spelling: whole, less each character (at its place and
    // anywhere), and without case and underscores.
    template <class Take>
    void for_each_key(std::uint32_t index, Take take) const;
    // The first two scenes found: two are enough to know there is no one guess.
    struct found_scenes {
        std::uint32_t scenes[2] = {};
        std::size_t size = 0;
    };
    void look(std::uint64_t key, std::string_view wanted, found_scenes& found) const;
    [[nodiscard]] std::size_t bucket(std::uint64_t key) const { return shift_ >= 64 ? 0 : key >> shift_; }

    std::array<std::uint64_t, longest + 4> kinds_; // the base of the hash, then what each kind of key is mixed with
    std::uint64_t lengths_ = 0;                    // bit n: some spelling has n bytes
    std::uint64_t normalized_lengths_ = 0;         // and so without case and underscores
    unsigned shift_ = 64;
    std::vector<entry> entries_;                                   // by bucket, once built
    std::vector<std::size_t> first_{0, 0};                         // per bucket: its first entry
    std::vector<std::pair<std::string, std::uint32_t>> spellings_; // a spelling and its scene
};

// The files of an image folder, read once, to guess at a missing image.
class image_folder {
public:
    explicit image_folder(const std::string& path);
    // The one file whose name differs from `wanted` only in case, or in
    // case and extension; empty when none does, or more than one.
    [[nodiscard]] std::string guess(std::string_view wanted) const;

private:
    // A name in lower case, or its stem so, and how many files have it.
    struct found {
        std::string name;
        std::size_t count = 0;
    };
    static std::string stem_of(std::string_view name);
    std::unordered_map<std::string, found> by_case_;
    std::unordered_map<std::string, found> by_stem_;
};
