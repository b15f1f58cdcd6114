// The rules method-too-large and split-refused as scenesplit has them
// (--split): a story whose blocks scenesplit splits needs no method to hold
// them all, only a part to hold each block. Each line's block is written as
// scene2java writes it and read by scenesplit's own reader: one it refuses
// for what only a split cannot take, or that no part at the deepest depth
// of the story could hold, is said, as scenesplit would refuse it.

#include "scene2java/scene_translator.h"
#include "scenecheck/script_check.h"
#include "scenesplit/block_reader.h"
#include "scenesplit/part_writer.h"

#include <algorithm>
#include <string>

void script_checker::note_split_block(const char* text, std::size_t size)
{
    split_line_.assign(text, size);
    split_line_ += '\0';
    split_java_.clear();
    char storage[4096];
    output_buffer out(
        storage, sizeof storage,
        [](void* java, const char* data, std::size_t bytes) {
            static_cast<std::string*>(java)->append(data, bytes);
            return true;
        },
        &split_java_);
    translate_line(split_line_.data(), out);
    out.flush();
    // A block scenesplit would refuse as malformed is already an error of
    // the line's own; what only the split cannot take is said here.
    block_reader reader;
    if (reader.parse(split_java_, true) != parse_step::block) {
        if (!reader.split_fault().empty()) {
            report(line_number_, 1, rule::split_refused,
                   "scenesplit refuses this line's block: " + reader.split_fault() + "; the player is not built");
        }
        return;
    }
    // Deeper than any story's parts stand (the names of nested classes
    // allow no more): what fits there fits anywhere, and is not kept.
    constexpr std::uint64_t deeper_than_any = 64;
    const class_file_cost& cost = reader.cost();
    if (!part_writer::fits(cost, deeper_than_any)) {
        large_blocks_.push_back({line_number_, cost.fixed_bytes, cost.host_loads, cost.entries});
    }
}

void script_checker::split_limit_diagnostic(std::size_t i, std::vector<diagnostic>& here) const
{
    const std::size_t line = story_.lines[i].line;
    const auto block = std::lower_bound(large_blocks_.begin(), large_blocks_.end(), line,
                                        [](const split_block& b, std::size_t at) { return b.line < at; });
    if (block == large_blocks_.end() || block->line != line) {
        return;
    }
    const split_limits defaults;
    const std::uint64_t depth = part_writer::deepest_part(story_.lines.size(), defaults.units_per_class);
    const class_file_cost cost{block->fixed_bytes, block->host_loads, block->entries};
    if (part_writer::fits(cost, depth)) {
        return;
    }
    here.push_back({line,
                    1,
                    rule::method_too_large,
                    "this block alone may take " + std::to_string(cost.code_bytes(depth)) + " bytes of bytecode and " +
                        std::to_string(cost.entries) + " constants, and a method that scenesplit makes holds " +
                        std::to_string(max_code_bytes - part_writer::part_code_reserve) +
                        " bytes beside what its class needs: scenesplit refuses it, so the player is not built; "
                        "make the block smaller",
                    0,
                    repair::none,
                    {},
                    0,
                    {}});
}
