// The one-pass reading of common blocks, judged by the line-by-line
// reading: where the first takes a block, both agree on its size, lines
// and cost; it takes exactly the blocks whose scenes are all numbers, and
// only once they are whole; and any input, faults among them, reads the
// same either way.

#include "scenesplit/block_reader.h"
#include "scenesplit/common_blocks.h"

#include "translated_script.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::size_t below(std::mt19937& random, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

// A scene: mostly a number, at times a long one, at times one that only the
// line-by-line reading takes.
std::string random_scene(std::mt19937& random, bool& number, bool numbers_only = false)
{
    number = true;
    switch (below(random, numbers_only ? 1 : 11) + (numbers_only ? 5 : 0)) {
    case 0:
        // Past any int: no int literal, left to the line-by-line reading,
        // which refuses it.
        number = false;
        return std::to_string(random()) + std::to_string(random());
    case 1:
        number = false;
        return "-" + std::to_string(below(random, 100));
    case 2:
        number = false;
        return "START";
    case 3:
        number = false;
        return "1 ){";
    case 4:
        number = false;
        return "";
    default:
        return std::to_string(below(random, 100000));
    }
}

// A text: plain words, or pieces that change its price or look like the
// Java around it, of any length (the line's end is searched sixteen bytes
// at a time).
std::string random_text(std::mt19937& random)
{
    static const std::vector<std::string> pieces = {
        "plain words", R"(\"quoted\")", R"(\\)", R"(\u0041)", R"(\u00e4)", "\"", "\" );", "\xC3\xA9", "}", "\\",
    };
    std::string text;
    for (std::size_t n = below(random, 4); n > 0; --n) {
        text += pieces[below(random, pieces.size())];
        text.append(below(random, 40), 'x');
    }
    return text;
}

struct drawn_line {
    std::string line;
    std::string kind; // "T", "T+image", "B" or "C"
    bool numbers;     // every scene in it is decimal digits
};

drawn_line random_line(std::mt19937& random)
{
    bool id_number = false;
    bool next_number = false;
    const std::string id = random_scene(random, id_number);
    drawn_line d;
    d.line = id;
    switch (below(random, 4)) {
    case 0:
    case 1: {
        const bool image = below(random, 2) == 0;
        d.kind = image ? "T+image" : "T";
        d.line += "\tT\t" + random_scene(random, next_number) + '\t' + random_text(random);
        if (image) {
            d.line += '\t' + random_text(random);
        }
        break;
    }
    case 2:
        d.kind = "B";
        d.line += "\tB\t" + random_scene(random, next_number) + '\t' + random_text(random);
        break;
    default: {
        // Up to 14 choices: the buttons' numbers reach two digits. Half
        // the lists are numbers alone.
        d.kind = "C";
        d.line += "\tC\t";
        next_number = true;
        const bool numbers_only = below(random, 2) == 0;
        for (std::size_t i = 0, n = 1 + below(random, 14); i < n; ++i) {
            bool number = false;
            d.line += (i == 0 ? "" : ",") + random_scene(random, number, numbers_only);
            next_number = next_number && number;
        }
    }
    }
    d.numbers = id_number && next_number;
    return d;
}

struct read_outcome {
    std::vector<std::string> blocks;
    std::vector<std::uint64_t> lines; // the input lines read after each block
    std::vector<std::uint64_t> costs; // each block's cost, its three figures in turn
    std::string fault;
};

read_outcome read_back(std::string_view java, block_reader::reading how)
{
    read_outcome r;
    block_reader reader(how);
    for (std::size_t at = 0; at < java.size();) {
        const parse_step step = reader.parse(java.substr(at), true);
        if (step != parse_step::block) {
            r.fault = step == parse_step::refused ? reader.fault() : "need_more at the end";
            return r;
        }
        r.blocks.emplace_back(java.substr(at, reader.block_size()));
        r.lines.push_back(reader.lines_read());
        r.costs.insert(r.costs.end(), {reader.cost().fixed_bytes, reader.cost().host_loads, reader.cost().entries});
        at += reader.block_size();
    }
    return r;
}

TEST(common_blocks, agree_with_the_line_by_line_reading)
{
    std::mt19937 random(31);
    std::map<std::string, int> taken;
    std::map<std::string, int> left;
    for (int script = 0; script < 400; ++script) {
        std::vector<drawn_line> drawn;
        std::vector<std::string> lines;
        for (std::size_t n = 1 + below(random, 12); n > 0; --n) {
            drawn.push_back(random_line(random));
            lines.push_back(drawn.back().line);
        }
        const translated t = translate(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view rest = std::string_view(t.java).substr(t.block_starts[i]);
            const common_block common = read_common_block(rest);
            // Exactly the blocks whose scenes are all numbers, of those
            // the line-by-line reading takes.
            block_reader by_line(block_reader::reading::line_by_line);
            const bool taken_by_line = by_line.parse(rest, true) == parse_step::block;
            ASSERT_EQ(common.size != 0, drawn[i].numbers && taken_by_line) << lines[i];
            (common.size != 0 ? taken : left)[drawn[i].kind]++;
            if (common.size == 0) {
                continue;
            }
            block_reader other(block_reader::reading::line_by_line);
            ASSERT_EQ(other.parse(rest, true), parse_step::block) << lines[i];
            EXPECT_EQ(common.size, other.block_size()) << lines[i];
            EXPECT_EQ(common.lines, other.lines_read()) << lines[i];
            EXPECT_EQ(common.cost.fixed_bytes, other.cost().fixed_bytes) << lines[i];
            EXPECT_EQ(common.cost.host_loads, other.cost().host_loads) << lines[i];
            EXPECT_EQ(common.cost.entries, other.cost().entries) << lines[i];
            // Never before the block is whole: what follows may be read later.
            for (std::size_t size = 0; size < common.size; ++size) {
                ASSERT_EQ(read_common_block(rest.substr(0, size)).size, 0U) << size << " bytes of\n" << rest;
            }
        }
    }
    // What the generator drew: every kind, both taken and left.
    for (const char* kind : {"T", "T+image", "B", "C"}) {
        EXPECT_GE(taken[kind], 100) << kind;
        EXPECT_GE(left[kind], 50) << kind;
    }
}

TEST(common_blocks, any_input_reads_the_same_either_way)
{
    std::mt19937 random(77);
    // Among them the neighbours of the digits, "/" and ":".
    const std::string bytes[] = {"x", "\n", "\"", "0", "}", " ", "\\", "\t", ";", "/", ":"};
    int refused = 0;
    for (int script = 0; script < 3000; ++script) {
        std::vector<std::string> lines;
        // Lines scenesplit takes, then broken.
        for (std::size_t n = 1 + below(random, 6); n > 0; --n) {
            std::string line;
            do {
                line = random_line(random).line;
            } while (!read_back(translate({line}).java, block_reader::reading::line_by_line).fault.empty());
            lines.push_back(line);
        }
        std::string java = translate(lines).java;
        // One to three bytes replaced, removed or added anywhere.
        for (std::size_t n = 1 + below(random, 3); n > 0; --n) {
            const std::size_t at = below(random, java.size());
            const std::string& b = bytes[below(random, std::size(bytes))];
            switch (below(random, 3)) {
            case 0:
                java.replace(at, 1, b);
                break;
            case 1:
                java.erase(at, 1);
                break;
            default:
                java.insert(at, b);
            }
        }
        const read_outcome common = read_back(java, block_reader::reading::common_first);
        const read_outcome by_line = read_back(java, block_reader::reading::line_by_line);
        ASSERT_EQ(common.fault, by_line.fault) << java;
        ASSERT_EQ(common.blocks, by_line.blocks) << java;
        ASSERT_EQ(common.lines, by_line.lines) << java;
        ASSERT_EQ(common.costs, by_line.costs) << java;
        refused += common.fault.empty() ? 0 : 1;
    }
    // Most changes break a block; some leave Java that scene2java could
    // have written (a digit for a digit, a byte inside a text).
    EXPECT_GT(refused, 1500);
    EXPECT_LT(refused, 2900);
}

} // namespace
