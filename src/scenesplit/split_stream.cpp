#include "scenesplit/split_stream.h"

#include "common/growable_buffer.h"
#include "scenesplit/block_reader.h"

#include <cstring>
#include <new>

namespace {

constexpr std::size_t initial_capacity = std::size_t{256} * 1024;

// Whether [from, to) of the buffer holds the line "}" that ends a block;
// the two bytes before `from` are looked at too, for a line that a read
// cut in two.
bool may_close_a_block(const char* data, std::size_t from, std::size_t to)
{
    const char* const end = data + to;
    for (const char* p = data + (from < 2 ? 0 : from - 2);
         (p = static_cast<const char*>(std::memchr(p, '}', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
        if (p > data && p[-1] == '\n' && p + 1 < end && p[1] == '\n') {
            return true;
        }
    }
    return false;
}

split_result split_all(read_fn read, void* context, output_buffer& out, part_writer& writer, std::string& fault)
{
    // The input buffer holds the unfinished block at its start and room to
    // read into after it; it grows only for a block longer than it.
    growable_buffer buffer;
    if (!buffer.allocate(initial_capacity)) {
        return split_result::out_of_memory;
    }
    block_reader reader;
    std::size_t used = 0;
    // A block that goes on is read again from its start only when a read
    // brought a line that may close it, or once it has doubled since: so a
    // long block arriving in small reads costs linear time, not quadratic.
    std::size_t tried = 0;
    for (;;) {
        if (!out.flush()) {
            return split_result::write_failed;
        }
        if (used == buffer.capacity() && !buffer.grow()) {
            return split_result::out_of_memory;
        }
        const long got = read(context, buffer.data() + used, buffer.capacity() - used);
        if (got < 0) {
            return split_result::read_failed;
        }
        const bool at_end = got == 0;
        const std::size_t before = used;
        used += static_cast<std::size_t>(got);
        const char* const data = buffer.data();
        if (!at_end && used < 2 * tried && !may_close_a_block(data, before, used)) {
            continue;
        }
        std::size_t start = 0;
        if (!split_blocks(std::string_view(data, used), at_end, reader, writer, start, fault)) {
            return split_result::refused;
        }
        if (at_end) {
            return split_result::done;
        }
        used -= start;
        tried = used;
        std::memmove(buffer.data(), data + start, used);
    }
}

} // namespace

bool split_blocks(std::string_view input, bool at_end, block_reader& reader, part_writer& writer, std::size_t& taken,
                  std::string& fault)
{
    // The bytes a few blocks on are asked for early: the processor's own
    // prefetching stops at each page of a mapped file.
    constexpr std::size_t ahead = 4096;
    taken = 0;
    bool whole = true;
    for (;;) {
        if (taken + ahead < input.size()) {
            __builtin_prefetch(input.data() + taken + ahead);
        }
        const std::string_view rest(input.data() + taken, input.size() - taken);
        const parse_step step = reader.parse(rest, at_end);
        if (step == parse_step::need_more) {
            break;
        }
        if (step == parse_step::refused) {
            fault = reader.fault();
            whole = false;
            break;
        }
        if (!writer.add(rest.substr(0, reader.block_size()), reader.cost(), fault)) {
            fault.insert(0, "block " + std::to_string(reader.block_number()) + ": ");
            whole = false;
            break;
        }
        taken += reader.block_size();
    }
    // The writer holds the blocks where they are: out before `input` goes.
    writer.flush_blocks();
    return whole;
}

split_result split_stream(read_fn read, void* context, output_buffer& out, split_limits limits, std::string& fault)
{
    try {
        part_writer writer(out, limits);
        writer.begin();
        const split_result result = split_all(read, context, out, writer, fault);
        if (result != split_result::done) {
            return result;
        }
        writer.end();
        return out.flush() ? split_result::done : split_result::write_failed;
    } catch (const std::bad_alloc&) {
        return split_result::out_of_memory;
    }
}
