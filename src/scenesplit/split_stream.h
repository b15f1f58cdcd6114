#pragma once

#include "line_reader.h"
#include "output_buffer.h"
#include "part_writer.h"

#include <string>

enum class split_result {
    done,         // input ended and the whole body was written
    refused,      // the input is not what scene2java writes, or a block fits no method
    read_failed,  // errno tells why
    write_failed, // the output's drain failed
    out_of_memory // a block too large to hold
};

// Reads what scene2java writes from `read` and writes the split body to
// `out`, block by block: it holds one block, and never more than the
// blocks of one read. Everything written so far is flushed before each
// read, so the output never waits on input. When refused, `fault` says
// why, and the body is left open: what was written does not compile.
split_result split_stream(read_fn read, void* context, output_buffer& out, split_limits limits, std::string& fault);
