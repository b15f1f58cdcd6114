#pragma once

#include "class_file_cost.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class read_step {
    more,       // the block goes on
    block_done, // block() and cost() hold a complete block
    refused     // the input is not what scene2java writes; fault() says why
};

// Reads scene2java's output back, block by block, line by line. Every line
// must be one of scene2java's templates, in the order it writes them, so a
// block's end is found only where scene2java put it: a text that holds
// "if( m_scene ==", a brace or "return;" is only ever the inside of a
// template's line. Each block's number is the script line it came from.
class block_reader {
public:
    // Takes the next line of input, without its line feed.
    read_step take(std::string_view line);
    // Input has ended: refused when a block is left open or the last line
    // had no line feed.
    read_step finish(bool ended_with_line_feed);

    // The complete block, line feeds and all, and what it costs.
    [[nodiscard]] std::string_view block() const { return block_; }
    [[nodiscard]] const class_file_cost& cost() const { return cost_; }
    // The number of the block being read or just read (from 1).
    [[nodiscard]] std::uint64_t block_number() const { return blocks_; }
    [[nodiscard]] const std::string& fault() const { return fault_; }

    // Where a block stands in its reading: the template line it expects.
    enum class expect : unsigned char;

private:
    read_step refuse(std::string_view why);
    read_step accept(std::string_view line, const class_file_cost& cost, expect next);
    // The same for a line that holds a scene identifier.
    read_step accept_scene(std::string_view line, std::string_view id, const class_file_cost& cost, expect next);
    read_step take_in_block(std::string_view line);
    read_step take_in_text_scene(std::string_view line);
    read_step take_in_button_scene(std::string_view line);
    read_step take_in_choice_dispatch(std::string_view line);
    read_step take_choice_test(std::string_view line);

    std::string block_;
    class_file_cost cost_;
    expect next_{};
    std::uint64_t blocks_ = 0;
    std::uint64_t lines_ = 0;   // input lines so far
    std::uint64_t choices_ = 0; // choice groups in the dispatch being read
    std::string fault_;
};
