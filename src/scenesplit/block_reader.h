#pragma once

#include "scenesplit/class_file_cost.h"
#include "scenesplit/common_blocks.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class parse_step {
    block,     // a complete block stands at the start: block_size() bytes
    need_more, // the block goes on past the bytes given
    refused    // the input is not what scene2java writes; fault() says why
};

// Reads scene2java's output back, block by block. Every line must be one
// of scene2java's templates, in the order it writes them, so a block's end
// is found only where scene2java put it: a text that holds
// "if( m_scene ==", a brace or "return;" is only ever the inside of a
// template's line. Each block's number is the script line it came from.
class block_reader {
public:
    // How blocks are read: the common ones in one pass (read_common_block)
    // and the rest line by line, or all line by line (to compare the two).
    enum class reading { common_first, line_by_line };

    explicit block_reader(reading how = reading::common_first) : common_first_(how == reading::common_first) { }

    // Reads the block at the start of `input`. With `at_end`, no more input
    // follows, and a block that goes on past it is refused as left open.
    // After need_more, the same block is read again from its start, with
    // more bytes.
    parse_step parse(std::string_view input, bool at_end)
    {
        number_ = blocks_ + 1;
        if (common_first_) {
            const common_block common = read_common_block(input);
            if (common.size != 0) {
                size_ = common.size;
                cost_ = common.cost;
                lines_ += common.lines;
                ++blocks_;
                return parse_step::block;
            }
        }
        return parse_line_by_line(input, at_end);
    }

    // The block just read: its size, and what it costs.
    [[nodiscard]] std::size_t block_size() const { return size_; }
    [[nodiscard]] const class_file_cost& cost() const { return cost_; }
    // The number of the block read last or being read (from 1).
    [[nodiscard]] std::uint64_t block_number() const { return number_; }
    [[nodiscard]] const std::string& fault() const { return fault_; }
    // When the block was refused for what only a split cannot take (a text
    // whose Java says other than its bytes, a name the split body declares),
    // why; empty for a block that is no block scene2java writes.
    [[nodiscard]] const std::string& split_fault() const { return split_fault_; }
    // The input lines of the blocks read so far.
    [[nodiscard]] std::uint64_t lines_read() const { return lines_; }

private:
    parse_step parse_line_by_line(std::string_view input, bool at_end);

    bool common_first_;
    std::uint64_t blocks_ = 0; // complete blocks before the one being read
    std::uint64_t lines_ = 0;  // input lines before it
    std::uint64_t number_ = 0; // the block read last or being read
    std::size_t size_ = 0;
    class_file_cost cost_;
    std::string fault_;
    std::string split_fault_;
};
