#pragma once

// A small random source for tests that draw many cases: the same numbers
// for a seed on every machine and library.

#include <cstddef>
#include <cstdint>

struct xorshift {
    std::uint64_t state; // never 0

    // A number below `n`.
    std::size_t below(std::size_t n)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    }
};
