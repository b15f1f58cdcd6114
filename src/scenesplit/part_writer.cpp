#include "scenesplit/part_writer.h"

#include <charconv>

namespace {

constexpr std::string_view body_open =
    "{ // the story's blocks, split by scenesplit into parts that javac takes one by one\n";
constexpr std::string_view body_close = "}\n";

void put(output_buffer& out, std::string_view text)
{
    out.put(text.data(), text.size());
}

void put_number(output_buffer& out, std::uint64_t number)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    out.put(digits, static_cast<std::size_t>(written.ptr - digits));
}

// A class's name: a part is $P and its number among its siblings, a group
// $, its level, _ and its number (a class may not have the name of a class
// around it, and levels differ). Short, as javac names a local class after
// every class around it; with a $, which Java keeps for names that
// programs write.
void put_name(output_buffer& out, bool group, std::uint64_t level, std::uint64_t number)
{
    if (group) {
        put(out, "$");
        put_number(out, level);
        put(out, "_");
    } else {
        put(out, "$P");
    }
    put_number(out, number);
}

std::size_t digits_of(std::uint64_t n)
{
    std::size_t digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

// What a class adds to the names of the class files within it: javac's
// "$1" and its own name.
std::size_t name_bytes(bool group, std::uint64_t level, std::uint64_t number)
{
    return 4 + digits_of(number) + (group ? digits_of(level) : 0);
}

} // namespace

void part_writer::begin()
{
    put(out_, body_open);
}

bool part_writer::open(bool group, std::uint64_t level, std::string& fault)
{
    flush_blocks();
    // In the handler, numbered among its parts or its groups; in a group,
    // among its children.
    const std::uint64_t number = open_.empty() ? (group ? ++top_groups_ : ++top_parts_) : open_.back().children;
    const std::size_t bytes = name_bytes(group, level, number);
    if (nested_name_bytes_ + bytes > limits_.nested_name_bytes) {
        fault = "the story needs its parts nested so deep that the names of their class files would pass " +
                std::to_string(limits_.nested_name_bytes) +
                " bytes beside the host's own name: give --parts or --blocks a larger number";
        return false;
    }
    nested_name_bytes_ += bytes;
    open_.push_back({group, number, level, 0});
    put(out_, "class ");
    put_name(out_, group, level, number);
    put(out_, " {\n\tboolean sceneSplitRanOff;\n\t");
    put_name(out_, group, level, number);
    put(out_, "() {\n");
    return true;
}

void part_writer::close()
{
    flush_blocks();
    const unit u = open_.back();
    open_.pop_back();
    nested_name_bytes_ -= name_bytes(u.group, u.level, u.number);
    put(out_, "\t\tsceneSplitRanOff = true;\n\t}\n}\nif( !new ");
    put_name(out_, u.group, u.level, u.number);
    put(out_, "().sceneSplitRanOff ){\n\treturn;\n}\n");
}

bool part_writer::open_part(std::string& fault)
{
    if (!open_.empty() && !open_.back().group) {
        close();
    }
    const std::uint64_t most = limits_.units_per_class;
    while (!open_.empty() && open_.back().children == most) {
        close();
    }
    if (open_.empty()) {
        // The handler holds `most` parts, then `most` groups of parts, then
        // `most` groups of those, and so on.
        if (top_units_ == most) {
            ++top_level_;
            top_units_ = 0;
        }
        ++top_units_;
        if (top_level_ == 0) {
            return open(false, 0, fault);
        }
        if (!open(true, top_level_, fault)) {
            return false;
        }
    }
    while (open_.back().level > 1) {
        ++open_.back().children;
        if (!open(true, open_.back().level - 1, fault)) {
            return false;
        }
    }
    ++open_.back().children;
    return open(false, 0, fault);
}

// A block that starts a part (the first, or one past the open part's
// limits), or that joins the open part but does not follow the blocks
// before it in memory.
bool part_writer::add_slowly(std::string_view block, const class_file_cost& cost, const class_file_cost& with_block,
                             std::string& fault)
{
    flush_blocks();
    if (joins_open_part(with_block)) {
        pending_ = block;
        part_cost_ = with_block;
        ++part_blocks_;
        return true;
    }
    if (!open_part(fault)) {
        return false;
    }
    part_cost_ = {};
    part_blocks_ = 0;
    if (!fits(cost, open_.size())) {
        fault = "too large for any Java method: its code may take " + std::to_string(cost.code_bytes(open_.size())) +
                " bytes and " + std::to_string(cost.entries) + " constants, and a method holds " +
                std::to_string(max_code_bytes - part_code_reserve) + " bytes beside what its class needs";
        return false;
    }
    pending_ = block;
    part_cost_ = cost;
    part_blocks_ = 1;
    return true;
}

void part_writer::end()
{
    flush_blocks();
    while (!open_.empty()) {
        close();
    }
    put(out_, body_close);
}
