#pragma once

#include "common/line_reader.h"
#include "common/output_buffer.h"
#include "scenesplit/block_reader.h"
#include "scenesplit/part_writer.h"

#include <string>
#include <string_view>

enum class split_result {
    done,          // input ended and the whole body was written
    refused,       // the input is not what scene2java writes, or a block fits no method
    read_failed,   // errno tells why
    write_failed,  // the output's drain failed
    out_of_memory, // a block too large to hold
    not_mapped     // split_mapped_file only: the input is no file it can map, and nothing was read or written
};

// Reads what scene2java writes from `read` and writes the split body to
// `out`, block by block: it holds one block, and never more than the
// blocks of one read. Everything written so far is flushed before each
// read, so the output never waits on input. When refused, `fault` says
// why, and the body is left open: what was written does not compile.
split_result split_stream(read_fn read, void* context, output_buffer& out, split_limits limits, std::string& fault);

// The blocks at the start of `input` (`taken` bytes of them) go to
// `writer`, and are written before it returns; true when the rest is the
// start of a block that goes on past `input`, or nothing; false when
// refused, with `fault` saying why.
bool split_blocks(std::string_view input, bool at_end, block_reader& reader, part_writer& writer, std::size_t& taken,
                  std::string& fault);
