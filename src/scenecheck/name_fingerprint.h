#pragma once

// Names by a fingerprint instead of their bytes, so that a story of long
// names keeps a few bytes a scene rather than each whole name: 128 bits of
// SipHash-2-4 under keys drawn for each run, two 64-bit halves under two
// keys. Without the keys no input can aim at a collision, and by chance one
// is as likely as guessing a 128-bit number.

#include <cstddef>
#include <cstdint>
#include <string_view>

// SipHash-2-4 of `bytes` under the 128-bit key (k0, k1).
std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

struct name_fingerprint {
    std::uint64_t high;
    std::uint64_t low;
    bool operator==(const name_fingerprint&) const = default;
};

struct name_keys {
    std::uint64_t k[4];

    [[nodiscard]] name_fingerprint of(std::string_view name) const
    {
        return {siphash24(k[0], k[1], name), siphash24(k[2], k[3], name)};
    }
};

// For a hash table of fingerprints: any half is already uniform.
struct fingerprint_hash {
    std::size_t operator()(const name_fingerprint& f) const { return static_cast<std::size_t>(f.low); }
};
