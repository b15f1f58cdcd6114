#pragma once

#include "common/output_buffer.h"
#include "scenesplit/class_file_cost.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct split_limits {
    // The most blocks in one part; by default as many as one method holds.
    std::uint64_t blocks_per_part = UINT64_MAX;
    // The most parts or groups that one group, or the handler, calls.
    std::uint64_t units_per_class = 64;
    // The most bytes the classes of the body add to the name of a class
    // file, beside the host's own name and ".class" within a file name's
    // 255: past it a story is refused, not written for javac to fail on.
    std::size_t nested_name_bytes = 160;
};

// The smallest and largest units_per_class: with one, groups would nest as
// deep as the story is long; past the largest, a group's own calls could
// outgrow its method.
inline constexpr std::uint64_t min_units_per_class = 2;
inline constexpr std::uint64_t max_units_per_class = 512;

// Writes a handler body that stands in place of the blocks: they go, in
// their order, into parts, each the constructor of a local class of its own
// (its own method and its own constant pool). A part's last statement
// records that it ran off its end; when it did not, a block returned, and
// the body returns too, as the handler would have. Past units_per_class
// parts, parts go into groups, local classes that call parts the same way,
// and groups into groups of a level higher; so the handler, a group and a
// part each stay within one method whatever the length of the story.
//
// The whole body is one Java block, `{` to `}`: output cut short anywhere
// leaves a brace open, so javac never takes it for a story.
class part_writer {
public:
    part_writer(output_buffer& out, split_limits limits) : out_(out), limits_(limits) { }

    void begin();
    // Puts the block into the current part or a new one; false, with
    // `fault` saying why, when it is too large for any method. Inline for
    // the common case, a block that joins the open part.
    //
    // The block is not copied: blocks that follow each other in memory are
    // written together, straight from where they are, when the part ends
    // or flush_blocks() is called. Until then their bytes must stay.
    bool add(std::string_view block, const class_file_cost& cost, std::string& fault)
    {
        class_file_cost with_block = part_cost_;
        with_block += cost;
        if (joins_open_part(with_block) && pending_.data() + pending_.size() == block.data()) {
            pending_ = std::string_view(pending_.data(), pending_.size() + block.size());
            part_cost_ = with_block;
            ++part_blocks_;
            return true;
        }
        return add_slowly(block, cost, with_block, fault);
    }
    // What a part's class needs beside its blocks: the constructor's start
    // and end, the outer objects and captured locals it stores, and the
    // constants that name the host's members the blocks use.
    static constexpr std::uint64_t part_code_reserve = 1024;
    static constexpr std::uint64_t part_pool_reserve = 1024;

    // Whether blocks of `cost` fit one part at `depth` classes below the
    // host (a block that fits none is refused).
    static bool fits(const class_file_cost& cost, std::uint64_t depth)
    {
        return cost.code_bytes(depth) <= max_code_bytes - part_code_reserve &&
               cost.entries <= max_pool_entries - part_pool_reserve;
    }
    // The deepest a part stands in a story of `blocks` blocks: every group
    // calls up to `units_per_class` units, so each level of groups holds
    // that many times more.
    static std::uint64_t deepest_part(std::uint64_t blocks, std::uint64_t units_per_class)
    {
        std::uint64_t depth = 1;
        for (std::uint64_t reach = units_per_class; reach < blocks && reach <= UINT64_MAX / units_per_class;
             reach *= units_per_class) {
            ++depth;
        }
        return depth;
    }

    // Writes the blocks added so far.
    void flush_blocks()
    {
        if (!pending_.empty()) {
            out_.put_in_place(pending_.data(), pending_.size());
            pending_ = {};
        }
    }
    void end();

private:
    struct unit {
        bool group;
        std::uint64_t number;   // among its siblings
        std::uint64_t level;    // 0 for a part
        std::uint64_t children; // what a group holds so far
    };

    [[nodiscard]] bool part_open() const { return !open_.empty() && !open_.back().group; }
    // Whether a block joins the open part: there is one, it holds fewer
    // blocks than a part may, and its cost with the block still fits.
    [[nodiscard]] bool joins_open_part(const class_file_cost& with_block) const
    {
        return part_open() && part_blocks_ < limits_.blocks_per_part && fits(with_block, open_.size());
    }

    bool add_slowly(std::string_view block, const class_file_cost& cost, const class_file_cost& with_block,
                    std::string& fault);
    bool open(bool group, std::uint64_t level, std::string& fault);
    void close();
    bool open_part(std::string& fault);

    output_buffer& out_;
    split_limits limits_;
    std::vector<unit> open_; // the open groups, outermost first, and the part
    std::uint64_t top_level_ = 0;
    std::uint64_t top_units_ = 0;  // units of top_level_ in the handler
    std::uint64_t top_parts_ = 0;  // the parts the handler holds
    std::uint64_t top_groups_ = 0; // and its groups
    std::size_t nested_name_bytes_ = 0;
    std::uint64_t part_blocks_ = 0;
    class_file_cost part_cost_;
    std::string_view pending_; // blocks added, not yet written
};
