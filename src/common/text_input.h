#pragma once

// A read_fn over a text already in memory, for what reads a script whole
// (repairs, an editor's documents) and checks it as a stream.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

struct text_input {
    std::string_view text;
    std::size_t at = 0;

    static long read(void* context, char* buffer, std::size_t capacity)
    {
        auto* in = static_cast<text_input*>(context);
        // At most a megabyte a read, as a descriptor would give it.
        const std::size_t n = std::min({capacity, in->text.size() - in->at, std::size_t{1} << 20});
        std::memcpy(buffer, in->text.data() + in->at, n);
        in->at += n;
        return static_cast<long>(n);
    }
};
