#pragma once

#include "common/output_buffer.h"
#include "scenesplit/part_writer.h"
#include "scenesplit/split_stream.h"

#include <cstddef>
#include <string>

// The bytes of input mapped at a time, unless a block is longer.
inline constexpr std::size_t default_window = std::size_t{4} << 20;

// Splits what scene2java wrote, as split_stream does, from a regular file
// open on `fd`, from its offset to its end (which may move on while it is
// read): the file is mapped a window at a time instead of being copied in,
// and the offset is left at the end, as reading it would. Gives not_mapped,
// having read and written nothing, when `fd` is no file with bytes left
// that can be mapped: the caller then reads it. When the file is cut short
// while mapped, reading its lost end raises SIGBUS, which the caller
// handles. On read_failed, `error` holds errno.
split_result split_mapped_file(int fd, output_buffer& out, split_limits limits, std::string& fault, int& error,
                               std::size_t window = default_window);
