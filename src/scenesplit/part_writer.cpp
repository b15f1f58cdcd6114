#include "part_writer.h"

#include <charconv>

namespace {

constexpr std::string_view body_open =
    "{ // the story's blocks, split by scenesplit into parts that javac takes one by one\n";
constexpr std::string_view body_close = "}\n";

void put(output_buffer& out, std::string_view text)
{
    out.put(text.data(), text.size());
}

void put_name(output_buffer& out, bool group, std::uint64_t number)
{
    put(out, group ? "SceneSplitGroup" : "SceneSplitPart");
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    out.put(digits, static_cast<std::size_t>(written.ptr - digits));
}

} // namespace

void part_writer::begin()
{
    put(out_, body_open);
}

void part_writer::open(bool group, std::uint64_t level)
{
    flush_blocks();
    const std::uint64_t number = group ? ++groups_ : ++parts_;
    open_.push_back({group, number, level, 0});
    put(out_, "class ");
    put_name(out_, group, number);
    put(out_, " {\n\tboolean sceneSplitRanOff;\n\t");
    put_name(out_, group, number);
    put(out_, "() {\n");
}

void part_writer::close()
{
    flush_blocks();
    const unit u = open_.back();
    open_.pop_back();
    put(out_, "\t\tsceneSplitRanOff = true;\n\t}\n}\nif( !new ");
    put_name(out_, u.group, u.number);
    put(out_, "().sceneSplitRanOff ){\n\treturn;\n}\n");
}

void part_writer::open_part()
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
            open(false, 0);
            return;
        }
        open(true, top_level_);
    }
    while (open_.back().level > 1) {
        ++open_.back().children;
        open(true, open_.back().level - 1);
    }
    ++open_.back().children;
    open(false, 0);
}

// A block that starts a part (the first, or one past the open part's
// limits), or that joins the open part but does not follow the blocks
// before it in memory.
bool part_writer::add_slowly(std::string_view block, const class_file_cost& cost, const class_file_cost& with_block,
                             std::string& fault)
{
    flush_blocks();
    if (part_open() && part_blocks_ < limits_.blocks_per_part && fits(with_block, open_.size())) {
        pending_ = block;
        part_cost_ = with_block;
        ++part_blocks_;
        return true;
    }
    open_part();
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
