#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

// An upper bound on what blocks cost in a class file: bytes of a method's
// code and entries of the class's constant pool. The bound holds for every
// host: it takes the dearest instruction wherever javac may choose (ldc_w,
// invokeinterface, the long form of every branch that javac falls back to
// in a method past 32 KiB, a name that is an instance field of the host).
//
// Code that reaches the host's fields and methods from a nested class walks
// its chain of outer objects, one getfield per level, so part of the cost
// grows with the depth at which the blocks stand.
struct class_file_cost {
    std::uint64_t fixed_bytes = 0; // code bytes whatever the depth
    std::uint64_t host_loads = 0;  // loads of the host object, 1 + 3 * depth bytes each
    std::uint64_t entries = 0;     // constant pool entries

    // The code bytes at `depth` classes below the host (1 for a class
    // declared in the handler itself).
    [[nodiscard]] constexpr std::uint64_t code_bytes(std::uint64_t depth) const
    {
        return fixed_bytes + host_loads * (1 + 3 * depth);
    }

    constexpr class_file_cost& operator+=(const class_file_cost& other)
    {
        fixed_bytes += other.fixed_bytes;
        host_loads += other.host_loads;
        entries += other.entries;
        return *this;
    }
};

// A scene that is an int literal: ldc_w of an Integer. A text with no
// quote or backslash: ldc_w of a String, and its UTF-8 entry.
inline constexpr class_file_cost literal_scene_cost{3, 0, 1};
inline constexpr class_file_cost plain_text_cost{3, 0, 2};

// What the Java of a scene identifier costs where it is read (an int
// literal, a name or qualified name, or any other expression), and of a
// text between the double quotes of a string literal.
class_file_cost scene_id_cost(std::string_view id);
class_file_cost text_cost(std::string_view text);

// The same, added to `total` in place: every line of a story comes here,
// and a cost handed back through memory and added to another makes the
// processor wait for its own stores.
void add_scene_id_cost(std::string_view id, class_file_cost& total);

// Adds what a text costs, read in one pass, or says why scenesplit does
// not take it as it stands between its quotes in a block (nothing is
// added then): a TAB or a CR, which scene2java never writes there, or a
// Unicode escape that writes a double quote, a backslash or a line end
// (its Java is other than its bytes say, and could do otherwise split
// than unsplit). Empty when it takes it.
std::string_view add_text_cost_or_fault(std::string_view text, class_file_cost& total);

// Its common case, inline: a scene that is a short decimal number.
inline void add_scene_id_cost_fast(std::string_view id, class_file_cost& total)
{
    if (id.empty() || id.size() > 10 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        add_scene_id_cost(id, total);
        return;
    }
    total += literal_scene_cost;
}

// The largest method code and constant pool that a class may have.
inline constexpr std::uint64_t max_code_bytes = 65535;
inline constexpr std::uint64_t max_pool_entries = 65535;
