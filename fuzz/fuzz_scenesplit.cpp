// libFuzzer target: arbitrary bytes are translated as scene2java does, and
// scenesplit's reader and writer take the translation in reads of several
// sizes. What must always hold: the translation is taken, or refused only
// for a block left open, a scene that is no int literal or name (or is one
// the body declares), a text that holds a TAB, a CR or an escape that
// ends or escapes it, or a block too large;
// taken, the body is the blocks, byte for byte and in order, between the
// parts' own lines, with its braces balanced; raw bytes given straight to
// scenesplit never crash it; and both readings of blocks, the one-pass
// reading of common blocks and the line-by-line one, read the same.

#include "scene2java/driver.h"
#include "scenesplit/block_reader.h"
#include "scenesplit/split_stream.h"

#include "memory_input.h"
#include "memory_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

std::string translated(const std::string& script)
{
    memory_input in{script};
    memory_sink sink(1 << 16);
    require(translate_stream(memory_input::read, &in, sink.out) == stream_result::done);
    return sink.text;
}

// The blocks in a body: every line from an opening line to the next "}"
// line that closes a block, with the parts' own lines left out.
std::string blocks_in(std::string_view body)
{
    std::string blocks;
    bool in_block = false;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t end = body.find('\n', at) + 1;
        const std::string_view line = body.substr(at, end - at);
        in_block = in_block || line.starts_with("if( m_scene == ");
        if (in_block) {
            blocks += line;
        }
        in_block = in_block && line != "}\n";
        at = end;
    }
    return blocks;
}

// Reads `input` whole, block by block, and sums up what was read: each
// block's size, lines and cost, then the fault.
std::string read_all(std::string_view input, block_reader::reading how)
{
    block_reader reader(how);
    std::string summary;
    for (std::size_t at = 0; at < input.size();) {
        const parse_step step = reader.parse(input.substr(at), true);
        if (step != parse_step::block) {
            return summary + (step == parse_step::refused ? reader.fault() : "need_more");
        }
        const class_file_cost& c = reader.cost();
        for (const std::uint64_t n :
             {std::uint64_t{reader.block_size()}, reader.lines_read(), c.fixed_bytes, c.host_loads, c.entries}) {
            summary += std::to_string(n) + ' ';
        }
        at += reader.block_size();
    }
    return summary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t pieces[] = {1, 3, 64, 4096, 1 << 20};
    const split_limits limits{1 + size % 4, 2 + size % 3};

    const std::string java = translated(input);
    memory_input in{java, pieces[size % 5]};
    memory_sink sink(61);
    std::string fault;
    const split_result result = split_stream(memory_input::read, &in, sink.out, limits, fault);
    if (result == split_result::done) {
        const std::string& body = sink.text;
        require(blocks_in(body) == java);
        require(body.starts_with("{ ") && body.ends_with("\n}\n"));
    } else {
        require(result == split_result::refused);
        require(fault.starts_with("block "));
        require(fault.find("left open") != std::string::npos || fault.find(": the scene ") != std::string::npos ||
                fault.find("inside a text") != std::string::npos ||
                fault.find("a Unicode escape in a text") != std::string::npos ||
                fault.find("too large for any Java method") != std::string::npos);
    }

    // The raw bytes, as if they were scene2java's output.
    memory_input raw{input, pieces[(size + 2) % 5]};
    memory_sink raw_sink(61);
    fault.clear();
    const split_result raw_result = split_stream(memory_input::read, &raw, raw_sink.out, limits, fault);
    require(raw_result == split_result::done || (raw_result == split_result::refused && !fault.empty()));

    for (const std::string_view bytes : {std::string_view(java), std::string_view(input)}) {
        require(read_all(bytes, block_reader::reading::common_first) ==
                read_all(bytes, block_reader::reading::line_by_line));
    }
    return 0;
}
