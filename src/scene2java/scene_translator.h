#pragma once

#include "common/block_templates.h"
#include "common/output_buffer.h"

// Translates one scene line, a writable NUL-terminated byte string, into its
// block of Java on `out`. The line is split in place. Malformed lines are not
// rejected: the block is cut short where the fields it needs run out.
void translate_line(char* line, output_buffer& out);
